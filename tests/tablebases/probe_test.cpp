// Win/draw/loss probes against the oracle values of the shared probe list.
#include "tablebases/probe.h"

#include <gtest/gtest.h>

#include <fstream>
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

}  // namespace
