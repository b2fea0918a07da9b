// Win/draw/loss probes against the oracle values of the shared probe list.
#include "tablebases/probe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "shell/command_loop.h"
#include "test_support.h"

namespace {

TEST(TablebaseProbe, WdlAndDtzMatchTheOracleOnEveryListedPosition) {
  CaptureOutput quiet;
  Tablebases::init(shared_path("data/syzygy"));
  std::ifstream file(shared_path("data/syzygy-probes.tsv"));
  int checked = 0;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string fen, wdl, dtz;
    std::getline(in, fen, '\t');
    std::getline(in, wdl, '\t');
    std::getline(in, dtz, '\t');
    TestBoard b(fen);
    TbProbeStatus status;
    const int value = Tablebases::probe_wdl(b.board, status);
    if (wdl == "error") {
      EXPECT_EQ(status, TbFailed) << fen;
      continue;
    }
    ASSERT_NE(status, TbFailed) << fen;
    EXPECT_EQ(value, std::stoi(wdl)) << fen;
    if (dtz != "error") {
      const int d = Tablebases::probe_dtz(b.board, status);
      EXPECT_NE(status, TbFailed) << fen;
      EXPECT_EQ(d, std::stoi(dtz)) << fen;
    }
    ++checked;
  }
  EXPECT_GT(checked, 2000);
  Tablebases::init("<empty>");
}

TEST(TablebaseProbe, BareKingsAreADrawWithoutFiles) {
  Tablebases::init("<empty>");
  TestBoard b("8/8/8/4k3/8/8/8/4K3 w - - 0 1");
  TbProbeStatus status;
  EXPECT_EQ(Tablebases::probe_wdl(b.board, status), 0);
  EXPECT_NE(status, TbFailed);
}

TEST(TablebaseProbe, DisplayShowsTheVerdicts) {
  CommandLoop loop;
  CaptureOutput capture;
  loop.execute("setoption name SyzygyPath value " + shared_path("data/syzygy"));
  loop.execute("position fen 8/8/1KP5/3r4/8/8/8/k7 w - - 0 1");
  loop.execute("d");
  const std::string out = capture.take();
  EXPECT_NE(
      out.find("\nTablebases WDL:  Win (Success)\nTablebases DTZ:    1 (Best move zeroes DTZ)\n"),
      std::string::npos)
      << out;
  loop.execute("position startpos");
  loop.execute("d");
  EXPECT_EQ(capture.take().find("Tablebases"), std::string::npos);
  loop.execute("setoption name SyzygyPath value <empty>");
}

// Truncated or damaged copies of a real file, with a valid size and magic,
// must act as missing tables, not crash the prober.
TEST(TablebaseProbe, DamagedFilesActAsMissing) {
  const std::string dir = ::testing::TempDir() + "/trelwick_damaged_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  std::ifstream in(shared_path("data/syzygy/KRPvKR.rtbw"), std::ios::binary);
  const std::string original((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  ASSERT_GT(original.size(), 100000u);
  const std::size_t cuts[] = {80, 1024 + 16, original.size() / 2 / 64 * 64 + 16,
                              original.size() - 64};
  for (std::size_t cut : cuts) {
    std::ofstream(dir + "/KRPvKR.rtbw", std::ios::binary | std::ios::trunc)
        << original.substr(0, cut);
    CaptureOutput quiet;
    Tablebases::init(dir);
    TestBoard b("8/8/1k6/8/8/2P5/r7/1K1R4 w - - 0 1");
    TbProbeStatus status;
    Tablebases::probe_wdl(b.board, status);
    EXPECT_EQ(status, TbFailed) << cut;
  }
  Tablebases::init("<empty>");
  std::filesystem::remove_all(dir);
}

}  // namespace
