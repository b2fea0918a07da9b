// Win/draw/loss probes against the oracle values of the probe list.
#include "tablebases/probe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "shell/command_loop.h"
#include "shell/engine.h"
#include "test_support.h"

namespace {

// Win/draw/loss and distance values from the prober are compared with a tab-separated list of
// expected results, and cut-short table files must make a probe fail cleanly. The tests share one
// table registry, so each loads the directory it needs and unloads it with "<empty>" at the end.
// The list check filters rows by counting the letters in the FEN's first field, while the damage
// check rewrites one table in a scratch directory and reloads before each probe.
int pieces_in(const std::string& fen) {
  int n = 0;
  for (char c : fen.substr(0, fen.find(' '))) n += std::isalpha(static_cast<unsigned char>(c)) != 0;
  return n;
}

// Probes every listed position of `min_pieces` to `max_pieces` pieces with the
// tables of `paths`; returns how many were checked.
int check_oracle(const std::string& paths, int min_pieces, int max_pieces) {
  CaptureOutput quiet;
  (void)test_tables().load(paths);
  std::ifstream file(test_data_path("syzygy-probes.tsv"));
  int checked = 0;
  for (std::string line; std::getline(file, line);) {
    // Blank lines and # lines carry no position; they must go before the fields are split, as
    // std::stoi throws on text that is not a number.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string fen, wdl, dtz;
    std::getline(in, fen, '\t');
    std::getline(in, wdl, '\t');
    std::getline(in, dtz, '\t');
    if (pieces_in(fen) < min_pieces || pieces_in(fen) > max_pieces) continue;
    TestBoard b(fen);
    TbProbeStatus status;
    const int value = Tablebases::probe_wdl(test_tables(), b.board, status);
    // A row marked "error" passes only if the probe fails too, and is left out of the count.
    if (wdl == "error") {
      EXPECT_EQ(status, TbFailed) << fen;
      continue;
    }
    EXPECT_NE(status, TbFailed) << fen;
    // After a failed probe the value means nothing, so the row is neither compared nor counted.
    if (status == TbFailed) continue;
    EXPECT_EQ(value, std::stoi(wdl)) << fen;
    // A row may have a WDL value but "error" for DTZ; it still counts, on its WDL value alone.
    if (dtz != "error") {
      const int d = Tablebases::probe_dtz(test_tables(), b.board, status);
      EXPECT_NE(status, TbFailed) << fen;
      EXPECT_EQ(d, std::stoi(dtz)) << fen;
    }
    ++checked;
  }
  (void)test_tables().load("<empty>");
  return checked;
}

// The lower bound matters: if the list could not be opened, the loop would run zero times and no
// comparison would fail.
TEST(TablebaseProbe, WdlAndDtzMatchTheOracleUpToFourPieces) {
  EXPECT_GT(check_oracle(small_syzygy_dir(), 0, 4), 1400);
}

TEST(TablebaseProbe, WdlAndDtzMatchTheOracleOnFivePieces) {
  const std::string five = five_piece_syzygy_dir("KRPvKR.rtbw");
  if (five.empty()) GTEST_SKIP() << five_piece_missing("KRPvKR.rtbw");
  EXPECT_GT(check_oracle(five, 5, 5), 1000);
}

TEST(TablebaseProbe, BareKingsAreADrawWithoutFiles) {
  (void)test_tables().load("<empty>");
  TestBoard b("8/8/8/4k3/8/8/8/4K3 w - - 0 1");
  TbProbeStatus status;
  EXPECT_EQ(Tablebases::probe_wdl(test_tables(), b.board, status), 0);
  EXPECT_NE(status, TbFailed);
}

// White to move can push the c6 pawn, and a pawn move resets the fifty-move count, hence a DTZ of
// 1.
TEST(TablebaseProbe, DisplayShowsTheVerdicts) {
  CommandLoop loop(test_engine());
  CaptureOutput capture;
  loop.execute("setoption name SyzygyPath value " + small_syzygy_dir());
  loop.execute("position fen 8/8/1KP5/3r4/8/8/8/k7 w - - 0 1");
  loop.execute("d");
  const std::string out = capture.take();
  EXPECT_NE(
      out.find("\nTablebases WDL:  Win (Success)\nTablebases DTZ:    1 (Best move zeroes DTZ)\n"),
      std::string::npos)
      << out;
  // The starting position has 32 pieces, more than the tables cover, so no verdict lines may
  // appear.
  loop.execute("position startpos");
  loop.execute("d");
  EXPECT_EQ(capture.take().find("Tablebases"), std::string::npos);
  loop.execute("setoption name SyzygyPath value <empty>");
}

// Truncated or damaged copies of a real file, with a valid size and magic,
// must act as missing tables, not crash the prober. The position has no
// capture, which could settle the probe without reading the table.
void check_damaged_copies(const std::string& source_dir, const std::string& table,
                          const char* fen) {
  const std::string dir = ::testing::TempDir() + "/trelwick_damaged_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  // The smaller tables beside it, which a probe needs after a capture.
  for (const auto& entry : std::filesystem::directory_iterator(small_syzygy_dir()))
    if (entry.path().stem() != table)
      std::filesystem::create_symlink(entry.path(), dir + "/" + entry.path().filename().string());
  // The table itself was not linked above: writing through a link would overwrite the source file.
  std::ifstream in(source_dir + "/" + table + ".rtbw", std::ios::binary);
  const std::string original((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  ASSERT_GT(original.size(), 100000u);
  // The whole copy probes: the failures below come from the damage.
  std::ofstream(dir + "/" + table + ".rtbw", std::ios::binary) << original;
  {
    CaptureOutput quiet;
    (void)test_tables().load(dir);
    TestBoard whole(fen);
    TbProbeStatus status;
    Tablebases::probe_wdl(test_tables(), whole.board, status);
    EXPECT_NE(status, TbFailed) << table << " whole";
  }
  // Each cut leaves 16 modulo 64, the valid file size, so the size check alone cannot reject it.
  // For 100048 bytes the third cut is 50024 / 64 = 781 blocks, 781 * 64 + 16 = 50000.
  const std::size_t cuts[] = {80, 1024 + 16, original.size() / 2 / 64 * 64 + 16,
                              original.size() - 64};
  for (std::size_t cut : cuts) {
    // The temporary stream closes at the end of the statement, so the whole copy is written before
    // the load. Loading again is needed for each cut because a table is mapped only on first use.
    std::ofstream(dir + "/" + table + ".rtbw", std::ios::binary | std::ios::trunc)
        << original.substr(0, cut);
    CaptureOutput quiet;
    (void)test_tables().load(dir);
    TestBoard b(fen);
    TbProbeStatus status;
    Tablebases::probe_wdl(test_tables(), b.board, status);
    EXPECT_EQ(status, TbFailed) << table << " cut at " << cut;
  }
  (void)test_tables().load("<empty>");
  std::filesystem::remove_all(dir);
}

TEST(TablebaseProbe, DamagedFilesActAsMissing) {
  check_damaged_copies(small_syzygy_dir(), "KPvKP", "8/8/1k6/1p6/8/2P5/8/1K6 w - - 0 1");
}

// The five-piece table comes from its own directory, while the links beside it still come from the
// small set.
TEST(TablebaseProbe, DamagedFivePieceFilesActAsMissing) {
  const std::string five = five_piece_syzygy_dir("KRPvKR.rtbw");
  if (five.empty()) GTEST_SKIP() << five_piece_missing("KRPvKR.rtbw");
  check_damaged_copies(five, "KRPvKR", "7r/8/1k6/8/8/2P5/8/1K1R4 w - - 0 1");
}

}  // namespace
