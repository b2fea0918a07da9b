// Root ranking by the tablebases.
#include "search/tablebase_ranking.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "board/movegen.h"
#include "shell/options.h"
#include "tablebases/registry.h"
#include "test_support.h"

namespace {

RootCandidates candidates_of(const Board& b) {
  RootCandidates c;
  for (const ScoredMove& sm : LegalMoveList(b)) c.emplace_back(sm.move);
  return c;
}

TEST(TablebaseRanking, ByDtzThenByWdlWithoutDtzFiles) {
  CaptureOutput quiet;
  (void)test_tables().load(small_syzygy_dir());
  SearchSettings settings = default_search_settings();
  // King and queen against king: the winning moves rank 1000, a stalemating one 0.
  TestBoard b("7k/8/6K1/8/8/8/8/5Q2 w - - 0 1");
  RootCandidates c = candidates_of(b.board);
  TbSearchSettings tb = rank_root_by_tablebases(test_tables(), b.board, c, settings);
  EXPECT_TRUE(tb.root_in_tables);
  EXPECT_EQ(tb.cardinality, 0);  // the ranking decides
  EXPECT_EQ(c.front().tb_rank, 1000);
  EXPECT_EQ(c.front().tb_score, ValueTbWin);
  const auto mate = std::find(c.begin(), c.end(), parse_move(b.board, "f1f8"));
  ASSERT_NE(mate, c.end());
  EXPECT_EQ(mate->tb_rank, 1000);  // mate in one
  const auto stalemate = std::find(c.begin(), c.end(), parse_move(b.board, "f1f7"));
  ASSERT_NE(stalemate, c.end());
  EXPECT_EQ(stalemate->tb_rank, 0);

  // Only the WDL file: ranking by WDL, and the search keeps probing (a win).
  const std::string dir = ::testing::TempDir() + "/trelwick_wdl_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(small_syzygy_dir() + "/KQvK.rtbw", dir + "/KQvK.rtbw");
  (void)test_tables().load(dir);
  RootCandidates w = candidates_of(b.board);
  tb = rank_root_by_tablebases(test_tables(), b.board, w, settings);
  EXPECT_TRUE(tb.root_in_tables);
  EXPECT_EQ(w.front().tb_rank, 1000);
  EXPECT_NE(tb.cardinality, 0);
  (void)test_tables().load("<empty>");
  std::filesystem::remove_all(dir);

  // A probe limit above the largest table: probe depth 0.
  TestBoard start(StartFen);
  RootCandidates none = candidates_of(start.board);
  settings.syzygy_probe_limit = 7;
  tb = rank_root_by_tablebases(test_tables(), start.board, none, settings);
  EXPECT_EQ(tb.probe_depth, 0);
  EXPECT_FALSE(tb.root_in_tables);
}

}  // namespace
