// Reductions, history arithmetic, move ordering, time budget, skill, voting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/clock.h"
#include "search/history.h"
#include "search/move_orderer.h"
#include "search/search.h"
#include "search/search_settings.h"
#include "search/time_budget.h"
#include "search/worker_pool.h"
#include "shell/engine.h"
#include "shell/options.h"
#include "test_support.h"

namespace {

TEST(Reductions, TableRows) {
  Search::ReductionTable table;
  Search::fill_reductions(table, 1);
  const int one[] = {0, 16, 25, 31, 35, 39, 42, 45};
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(table[i], one[i - 1]) << i;
  EXPECT_EQ(table[10], 50);
  EXPECT_EQ(table[20], 64);
  EXPECT_EQ(table[64], 88);
  EXPECT_EQ(table[255], 118);
  EXPECT_EQ(Search::late_move_reduction(table, false, 3, 2), 0);  // 25 * 16 = 400: none
  Search::fill_reductions(table, 8);
  const int eight[] = {0, 19, 30, 37, 42, 47, 51, 54};
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(table[i], eight[i - 1]) << i;
}

// Deeper nodes, later moves and more workers are reduced no less, and an
// improving node no more than one that is not.
TEST(Reductions, GrowWithDepthAndMoveCount) {
  std::vector<int> fewer_workers(256, 0);
  Search::ReductionTable table;
  for (int workers : {1, 2, 7, 64, 512}) {
    Search::fill_reductions(table, workers);
    for (int i = 1; i < 256; ++i) {
      EXPECT_GE(table[i], fewer_workers[i]) << workers << " workers, " << i;
      fewer_workers[i] = table[i];
    }
    std::vector<int> shallower(256, 0);
    for (int depth = 1; depth < 256; ++depth) {
      int earlier = 0;
      for (int moves = 1; moves < 256; ++moves) {
        const std::string where = std::to_string(workers) + " workers, depth " +
                                  std::to_string(depth) + ", move " + std::to_string(moves);
        const int r = Search::late_move_reduction(table, false, depth, moves);
        const int r_improving = Search::late_move_reduction(table, true, depth, moves);
        EXPECT_GE(r_improving, 0) << where;
        EXPECT_LE(r_improving, r) << where;
        EXPECT_GE(r, earlier) << where;
        EXPECT_GE(r, shallower[moves]) << where;
        earlier = shallower[moves] = r;
      }
    }
  }
}

TEST(History, BonusArithmetic) {
  EXPECT_EQ(depth_bonus(1), 31);
  EXPECT_EQ(depth_bonus(14), 4204);
  EXPECT_EQ(depth_bonus(15), 66);
  std::int16_t entry = 13365;
  apply_bonus(entry, 4204, QuietDivisor);
  EXPECT_EQ(entry, 13365);
  entry = 0;
  apply_bonus(entry, -500, QuietDivisor);
  EXPECT_EQ(entry, -500);
}

struct OrdererFixture {
  explicit OrdererFixture(const char* fen) : board(fen) {
    std::memset(quiet, 0, sizeof(quiet));
    std::memset(early, 0, sizeof(early));
    std::memset(captures, 0, sizeof(captures));
    std::memset(row, 0, sizeof(row));
    for (auto& r : rows) r = &row;
  }
  std::vector<std::string> all(MoveOrderer& mo, bool skip_quiets = false) {
    std::vector<std::string> out;
    for (Move m; (m = mo.pick(skip_quiets)) != MoveNone;) out.push_back(format_move(m, false));
    return out;
  }
  TestBoard board;
  QuietHistory quiet;
  EarlyPlyHistory early;
  CaptureHistory captures;
  PairRow row;
  const PairRow* rows[6];
};

TEST(MoveOrderer, StagesAndDuplicates) {
  // White: Qd1 can take the defended pawn d5 (bad), the knight can take e5 (good).
  OrdererFixture f("4k3/8/2p5/3pp3/8/5N2/8/3QK3 w - - 0 1");
  const Board& b = f.board.board;
  const Move tt = parse_move(b, "f3e5");
  const Move killers[2] = {parse_move(b, "e1e2"), parse_move(b, "e1f2")};
  MoveOrderer mo(b, tt, 5, &f.quiet, &f.early, &f.captures, f.rows, killers[1], killers, 0);
  const auto moves = f.all(mo);
  EXPECT_EQ(moves.front(), "f3e5");
  EXPECT_EQ(std::count(moves.begin(), moves.end(), "f3e5"), 1);  // never twice
  EXPECT_EQ(moves[1], "e1e2");
  EXPECT_EQ(moves[2], "e1f2");  // the counter move equals killer 2: offered once
  EXPECT_EQ(std::count(moves.begin(), moves.end(), "e1f2"), 1);
  EXPECT_EQ(moves.back(), "d1d5");  // the losing capture comes after every quiet
  EXPECT_EQ(moves.size(), static_cast<std::size_t>(LegalMoveList(b).size()));

  MoveOrderer skipping(b, tt, 5, &f.quiet, &f.early, &f.captures, f.rows, killers[1], killers, 0);
  EXPECT_EQ(f.all(skipping, true), (std::vector<std::string>{"f3e5", "e1e2", "e1f2", "d1d5"}));

  // A table move that is not pseudo-legal is never returned.
  MoveOrderer bad_tt(b, make_move(SqA1, SqA8), 5, &f.quiet, &f.early, &f.captures, f.rows, MoveNone,
                     killers, 0);
  EXPECT_NE(f.all(bad_tt).front(), "a1a8");
}

TEST(MoveOrderer, EvasionsCaptureFirstAndQuiescenceRecaptures) {
  OrdererFixture check("4k3/8/8/8/8/8/3q4/R3K1N1 w - - 0 1");
  const Move none[2] = {MoveNone, MoveNone};
  MoveOrderer ev(check.board.board, MoveNone, 3, &check.quiet, &check.early, &check.captures,
                 check.rows, MoveNone, none, 0);
  const auto evasions = check.all(ev);
  EXPECT_EQ(evasions.front(),
            "e1d2");  // captures of the checker first, the king being the only taker

  // Depth -5 and below: only recaptures on the square of the previous move.
  OrdererFixture qs("4k3/8/8/3p1p2/4P3/8/8/4K3 w - - 0 1");
  MoveOrderer recaptures(qs.board.board, MoveNone, -5, &qs.quiet, &qs.captures, qs.rows, SqF5);
  EXPECT_EQ(qs.all(recaptures), (std::vector<std::string>{"e4f5"}));
  MoveOrderer all_captures(qs.board.board, MoveNone, -1, &qs.quiet, &qs.captures, qs.rows, SqF5);
  EXPECT_EQ(qs.all(all_captures).size(), 2u);
}

// The budget of a move over a table of clocks: the hard limit leaves the
// move overhead on the clock, the target never exceeds the clock, and more
// time on the clock never gives less. Without moves to go, and a clock above
// its reserve, the target is within the hard limit too; with few moves to go
// and a short clock the hard limit is the tighter of the two and ends the
// search.
TEST(TimeBudget, StaysWithinTheClock) {
  const std::int64_t clocks[] = {1000, 2000, 10000, 60000, 300000, 3600000};
  for (std::int64_t increment : {0, 100, 1000})
    for (int moves_to_go : {0, 1, 5, 40})
      for (int ply : {0, 40, 120, 250})
        for (int overhead : {0, 10, 100})
          for (bool ponder : {false, true}) {
            SearchSettings settings = default_search_settings();
            settings.move_overhead = overhead;
            settings.ponder = ponder;
            std::int64_t last_optimum = 0, last_maximum = std::numeric_limits<std::int64_t>::min();
            for (std::int64_t time_left : clocks) {
              GoLimits l;
              l.time_left[Black] = time_left;
              l.increment[Black] = increment;
              l.moves_to_go = moves_to_go;
              TimeBudget t;
              std::int64_t available_nodes = 0;
              t.init(l, settings, Black, ply, available_nodes);
              const std::string clock =
                  std::to_string(time_left) + "+" + std::to_string(increment) + " mtg " +
                  std::to_string(moves_to_go) + " ply " + std::to_string(ply) + " overhead " +
                  std::to_string(overhead) + (ponder ? " ponder" : "");
              EXPECT_GE(t.optimum_ms, 0) << clock;
              EXPECT_LE(t.optimum_ms, time_left) << clock;
              EXPECT_LE(t.maximum_ms, time_left - overhead) << clock;
              if (!moves_to_go && time_left > 10 * overhead) {
                EXPECT_LE(t.optimum_ms, t.maximum_ms) << clock;
              }
              EXPECT_GE(t.optimum_ms, last_optimum) << clock;
              EXPECT_GE(t.maximum_ms, last_maximum) << clock;
              last_optimum = t.optimum_ms;
              last_maximum = t.maximum_ms;
            }
          }
}

// Within the reserve of ten move overheads nothing is planned: the move comes
// after one iteration, and the increments build the clock up again.
TEST(TimeBudget, NothingIsPlannedWithinTheReserve) {
  const SearchSettings settings = default_search_settings();
  for (std::int64_t clock : {1, 60, 100}) {
    GoLimits low;
    low.time_left[White] = clock;
    low.increment[White] = 20;
    TimeBudget t;
    std::int64_t available_nodes = 0;
    t.init(low, settings, White, 80, available_nodes);
    EXPECT_EQ(t.optimum_ms, 0) << clock;
    EXPECT_LT(t.maximum_ms, 0) << clock;
  }
}

TEST(TimeBudget, NodesStandForMilliseconds) {
  SearchSettings settings = default_search_settings();
  settings.nodestime = 1000;
  GoLimits n;
  n.time_left[White] = 10000;
  n.increment[White] = 100;
  TimeBudget t;
  std::int64_t available_nodes = 0;
  t.init(n, settings, White, 0, available_nodes);
  EXPECT_EQ(available_nodes, 10000000);
  EXPECT_EQ(t.nodes_per_ms, 1000);
  EXPECT_EQ(t.increment_nodes, 100000);
  EXPECT_EQ(t.elapsed(123456), 123456);
  // The limits stay as "go" gave them; a budget kept from earlier moves is used.
  EXPECT_EQ(n.time_left[White], 10000);
  available_nodes = 5000000;
  t.init(n, settings, White, 0, available_nodes);
  EXPECT_EQ(available_nodes, 5000000);
  EXPECT_LT(t.maximum_ms, 5000000);
}

// The periodic clock check: the hard limit with a clock, a fixed move time,
// a node limit.
TEST(TimeBudget, MustStop) {
  const SearchSettings settings = default_search_settings();
  std::int64_t available_nodes = 0;
  GoLimits nodes;
  nodes.node_limit = 5000;
  TimeBudget t;
  t.init(nodes, settings, White, 0, available_nodes);
  EXPECT_FALSE(t.must_stop(nodes, 4999, false));
  EXPECT_TRUE(t.must_stop(nodes, 5000, false));

  GoLimits clock;
  clock.time_left[White] = 60000;
  clock.start_time = now_ms();
  t.init(clock, settings, White, 0, available_nodes);
  EXPECT_FALSE(t.must_stop(clock, 1000000000, false));
  EXPECT_TRUE(t.must_stop(clock, 0, true));  // out of time while pondering
  clock.start_time -= t.maximum_ms;
  t.init(clock, settings, White, 0, available_nodes);
  EXPECT_TRUE(t.must_stop(clock, 0, false));

  GoLimits fixed;
  fixed.move_time = 1000;
  fixed.start_time = now_ms() - 1000;
  t.init(fixed, settings, White, 0, available_nodes);
  EXPECT_FALSE(t.uses_clock);
  EXPECT_TRUE(t.must_stop(fixed, 0, true));
  fixed.start_time = now_ms();
  t.init(fixed, settings, White, 0, available_nodes);
  EXPECT_FALSE(t.must_stop(fixed, 0, true));
}

// A node budget spent by earlier timed moves (here overdrawn) must not give a
// search without a clock one: each of these ends only by its own limit.
TEST(TimeBudget, UntimedSearchesIgnoreNodestime) {
  SearchSettings settings = default_search_settings();
  settings.nodestime = 1000;
  struct Untimed {
    const char* name;
    void (*set)(GoLimits&);
    bool stops_at_once;  // with no time and no node gone by
  };
  const Untimed cases[] = {
      {"depth", [](GoLimits& l) { l.depth_limit = 10; }, false},
      {"nodes", [](GoLimits& l) { l.node_limit = 1; }, false},
      {"mate", [](GoLimits& l) { l.mate_in = 3; }, false},
      {"movetime", [](GoLimits& l) { l.move_time = 100000; }, false},
      {"infinite", [](GoLimits& l) { l.infinite = 1; }, false},
  };
  for (const Untimed& c : cases) {
    GoLimits l;
    l.start_time = now_ms();
    c.set(l);
    std::int64_t available_nodes = -5000;
    TimeBudget t;
    t.init(l, settings, White, 20, available_nodes);
    EXPECT_FALSE(t.uses_clock) << c.name;
    EXPECT_EQ(t.nodes_per_ms, 0) << c.name;
    EXPECT_EQ(available_nodes, -5000) << c.name;
    EXPECT_LT(t.elapsed(1000000), 100000) << c.name;  // milliseconds, not nodes
    EXPECT_EQ(t.must_stop(l, 0, false), c.stops_at_once) << c.name;
    EXPECT_FALSE(t.decides_iterations(false, false)) << c.name;
    t.settle(available_nodes, 1000000);
    EXPECT_EQ(available_nodes, -5000) << c.name;
  }
  // A timed search still plays from the spent budget: it has no time left.
  GoLimits timed;
  timed.time_left[White] = timed.time_left[Black] = 60000;
  std::int64_t available_nodes = -5000;
  TimeBudget t;
  t.init(timed, settings, White, 20, available_nodes);
  EXPECT_TRUE(t.uses_clock);
  EXPECT_TRUE(t.must_stop(timed, 0, false));
  t.settle(available_nodes, 100);
  EXPECT_EQ(available_nodes, -5100);
}

// With a fixed move time and "nodestime" on a clock, the move time stays in
// milliseconds.
TEST(TimeBudget, MoveTimeIsInMilliseconds) {
  SearchSettings settings = default_search_settings();
  settings.nodestime = 1000;
  GoLimits l;
  l.time_left[White] = l.time_left[Black] = 60000;
  l.move_time = 50000;
  l.start_time = now_ms();
  std::int64_t available_nodes = 0;
  TimeBudget t;
  t.init(l, settings, White, 0, available_nodes);
  EXPECT_FALSE(t.must_stop(l, 100000, false));
}

// The end of an iteration, with nodes for milliseconds so that elapsed time
// is exact: a planned 1000 (optimum 1000, every factor 1 but the reduction of
// (1.47 + 1) / (2.32 x 0.95) = 1.1207) gives way at 1121, repeats the depth
// after 58 % of it, stretches with best-move changes, and a single legal move
// is played after 500.
TEST(TimeBudget, IterationVerdicts) {
  TimeBudget t;
  t.uses_clock = true;
  t.nodes_per_ms = 1;
  t.optimum_ms = 1000;
  // Score 0 in a search that ended at 0: falling is 318 / 825, raised to 0.5.
  auto end = [](double changes, std::size_t moves, bool pondering, bool deepening) {
    return IterationEnd{0, 0, 0, 5, 8, 1.0, changes, 1, moves, pondering, deepening};
  };
  struct Row {
    std::uint64_t elapsed;
    IterationEnd it;
    NextIteration next;
  };
  const double plan = 1000 * 0.5 * (2.47 / (2.32 * 0.95));  // 560.3
  const Row rows[] = {
      {static_cast<std::uint64_t>(plan * 0.58) - 1, end(0, 20, false, true), NextIteration::Deeper},
      {static_cast<std::uint64_t>(plan * 0.58) + 1, end(0, 20, false, true),
       NextIteration::SameDepth},
      {static_cast<std::uint64_t>(plan * 0.58) + 1, end(0, 20, false, false),
       NextIteration::Deeper},
      {static_cast<std::uint64_t>(plan * 0.58) + 1, end(0, 20, true, true), NextIteration::Deeper},
      {static_cast<std::uint64_t>(plan) + 1, end(0, 20, false, true), NextIteration::Stop},
      {static_cast<std::uint64_t>(plan) + 1, end(0, 20, true, true),
       NextIteration::StopAtPonderhit},
      {static_cast<std::uint64_t>(plan) + 1, end(1, 20, false, false), NextIteration::Deeper},
      {static_cast<std::uint64_t>(plan * 3) - 1, end(1, 20, false, false), NextIteration::Deeper},
      {static_cast<std::uint64_t>(plan * 3) + 1, end(1, 20, false, false), NextIteration::Stop},
      {501, end(1, 1, false, false), NextIteration::Stop},
  };
  for (const Row& r : rows) {
    const IterationVerdict v = t.after_iteration(r.it, r.elapsed);
    EXPECT_EQ(v.next, r.next) << r.elapsed;
    EXPECT_EQ(v.time_reduction, 0.95);
  }
  // A best move held for more than nine iterations halves the plan, about.
  IterationEnd stable = end(0, 20, false, false);
  stable.finished_depth = 15;
  const IterationVerdict v = t.after_iteration(stable, static_cast<std::uint64_t>(plan) - 1);
  EXPECT_EQ(v.time_reduction, 1.92);
  EXPECT_EQ(v.next, NextIteration::Stop);
}

TEST(Skill, EloScaleShape) {
  // Weaker numbers never play stronger, the ends of the range hold, and even
  // the top of the range keeps the handicap on.
  EXPECT_LT(Search::elo_level(Search::MinElo), 0.5);
  EXPECT_GT(Search::elo_level(Search::MaxElo), 9.0);
  EXPECT_LT(Search::elo_level(Search::MaxElo), 19.0);
  for (int elo = Search::MinElo; elo < Search::MaxElo; ++elo)
    ASSERT_LT(Search::elo_level(elo), Search::elo_level(elo + 1)) << elo;
}

TEST(Skill, LevelsFromElo) {
  // A fractional level is the upper one for that fraction of the 1024 draws.
  const double f = Search::elo_level(2000);
  const int whole = static_cast<int>(f);
  const auto draws = static_cast<std::uint64_t>(std::ceil((f - whole) * 1024));
  ASSERT_GT(draws, 0u);
  EXPECT_EQ(Search::skill_level(true, 2000, 20, draws - 1), whole + 1);
  EXPECT_EQ(Search::skill_level(true, 2000, 20, draws), whole);
  EXPECT_EQ(Search::skill_level(true, Search::MinElo, 20, 1023), 0);
  EXPECT_EQ(Search::skill_level(false, 1350, 7, 123), 7);
  EXPECT_EQ(Search::skill_level(false, 2850, 20, 0), 20);
}

TEST(WorkerPool, PickBestThreadVotes) {
  ASSERT_TRUE(test_engine().pool().resize(3));
  const Move a = make_move(SqE2, SqE4), b = make_move(SqD2, SqD4);
  const struct {
    Move move;
    Value score;
    int depth;
  } results[] = {{a, 20, 10}, {b, 30, 10}, {b, 25, 10}};
  for (int i = 0; i < 3; ++i) {
    Worker& w = *test_engine().pool().workers[i];
    w.search.root_candidates = {RootCandidate(results[i].move)};
    w.search.root_candidates[0].score = results[i].score;
    w.search.finished_depth = results[i].depth;
  }
  // min 20: votes a = 14 * 10, b = 24 * 10 + 19 * 10.
  EXPECT_EQ(test_engine().pool().pick_best_thread(), test_engine().pool().workers[1].get());
  // A mate score wins over votes.
  test_engine().pool().workers[0]->search.root_candidates[0].score = ValueMate - 3;
  EXPECT_EQ(test_engine().pool().pick_best_thread(), test_engine().pool().workers[0].get());
  ASSERT_TRUE(test_engine().pool().resize(1));
}

TEST(RootCandidates, StableOrder) {
  std::vector<RootCandidate> c;
  for (Move m : {1, 2, 3, 4}) c.emplace_back(m * 64 + 10);
  c[0].score = 5, c[1].score = 7, c[2].score = 7, c[3].score = -ValueInfinite;
  c[1].previous_score = c[2].previous_score = 3;
  std::stable_sort(c.begin(), c.end());
  EXPECT_EQ(c[0].pv[0], 2 * 64 + 10);
  EXPECT_EQ(c[1].pv[0], 3 * 64 + 10);
  EXPECT_EQ(c[3].score, -ValueInfinite);
}

}  // namespace
