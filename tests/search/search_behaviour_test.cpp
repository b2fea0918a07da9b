// Whole searches through the command loop: results, limits and control.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/clock.h"
#include "search/transposition.h"
#include "search/worker_pool.h"
#include "shell/command_loop.h"
#include "shell/engine.h"
#include "shell/options.h"
#include "test_support.h"

namespace {

// Feeds the three commands to the loop and returns the text printed meanwhile. "go" returns while
// the search is still running, so the wait for the pool has to come before the capture is taken,
// or the final "bestmove" line could be missing. `position` is what follows the word "position":
// "startpos ..." or "fen ...". Options set here stay set on the shared engine.
std::string search(CommandLoop& loop, const std::string& position, const std::string& go) {
  CaptureOutput capture;
  loop.execute("setoption name Use NNUE value false");
  loop.execute("position " + position);
  loop.execute(go);
  test_engine().pool().wait_idle();
  return capture.take();
}

// Takes the word after the last "bestmove ", whose length is the 9 added to `at`: "bestmove e2e4
// ponder e7e5" gives "e2e4". Output without such a line gives an empty string, but "bestmove
// (none)" gives "(none)", so a non-empty result alone does not prove a move.
std::string bestmove(const std::string& out) {
  const std::size_t at = out.rfind("bestmove ");
  return at == std::string::npos ? ""
                                 : out.substr(at + 9, out.find_first_of(" \n", at + 9) - at - 9);
}

TEST(Search, MateAndStalemateAtTheRoot) {
  CommandLoop loop(test_engine());
  const std::string mated = search(loop, "fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "go depth 5");
  EXPECT_NE(mated.find("info depth 0 score mate 0\n"), std::string::npos) << mated;
  EXPECT_NE(mated.find("bestmove (none)\n"), std::string::npos);
  // The queen on f7 takes g8, g7 and h7 from the king without attacking h8, so there is no move
  // and no check: the score is a draw, not a mate.
  const std::string stalemate = search(loop, "fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "go depth 5");
  EXPECT_NE(stalemate.find("info depth 0 score cp 0\n"), std::string::npos) << stalemate;
  EXPECT_NE(stalemate.find("bestmove (none)\n"), std::string::npos);
}

TEST(Search, FindsMatesAndStopsOnGoMate) {
  CommandLoop loop(test_engine());
  // Mate in two: 1. Qh6+ ... the rook lift follows.
  const std::string out = search(loop, "fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "go mate 2");
  // The pawns on f7, g7 and h7 shut in their own king, so the rook mates on d8 at once, within the
  // limit of two.
  EXPECT_EQ(bestmove(out), "d1d8");
  EXPECT_NE(out.find("score mate 1"), std::string::npos) << out;
  // Here the rook on a8 guards the back rank, so it takes two moves: b2b8, a8b8, then b1b8 mate.
  const std::string two = search(loop, "fen r5k1/5ppp/8/8/8/8/1Q3PPP/1R4K1 w - - 0 1", "go mate 2");
  EXPECT_NE(two.find("score mate 2"), std::string::npos) << two;
  EXPECT_EQ(two.find("score mate 3"), std::string::npos);
}

// The rook on a2 covers g2 and h2, which leaves g1 as the king's only square.
TEST(Search, OneLegalMoveWithClockTimeStopsEarly) {
  CommandLoop loop(test_engine());
  const std::int64_t start = now_ms();
  const std::string out =
      search(loop, "fen 5k2/8/8/8/8/8/r7/7K w - - 0 1", "go wtime 600000 btime 600000");
  EXPECT_EQ(bestmove(out), "h1g1");
  EXPECT_LT(now_ms() - start, 3000);  // min(total, 500 ms) after an iteration, not minutes
}

TEST(Search, SearchmovesAndDepthLimit) {
  CommandLoop loop(test_engine());
  const std::string out = search(loop, "startpos", "go depth 3 searchmoves a2a3 h2h3");
  const std::string move = bestmove(out);
  EXPECT_TRUE(move == "a2a3" || move == "h2h3") << move;
  EXPECT_NE(out.find("info depth 3 "), std::string::npos);
  // The space after the number keeps "depth 4" from matching a longer number such as 40.
  EXPECT_EQ(out.find("info depth 4 "), std::string::npos);
  // No legal move among searchmoves: depth 0 report.
  const std::string none = search(loop, "startpos", "go depth 3 searchmoves e2e5");
  EXPECT_NE(none.find("info depth 0 score cp 0"), std::string::npos);
}

TEST(Search, MultiPvReportsSeveralLines) {
  CommandLoop loop(test_engine());
  loop.execute("setoption name MultiPV value 3");
  const std::string out = search(loop, "startpos", "go depth 4");
  EXPECT_NE(out.find("info depth 4 seldepth"), std::string::npos);
  EXPECT_NE(out.find(" multipv 3 "), std::string::npos);
  EXPECT_EQ(out.find(" multipv 4 "), std::string::npos);
  // The engine outlives this test, so the option is put back for the tests after it.
  loop.execute("setoption name MultiPV value 1");
}

TEST(Search, NodeLimitAndDeterminism) {
  CommandLoop loop(test_engine());
  // Both runs begin with a new game, so that the second does not profit from what the first one
  // left behind.
  loop.execute("ucinewgame");
  const std::string a = search(loop, "startpos moves e2e4", "go nodes 20000");
  loop.execute("ucinewgame");
  const std::string b = search(loop, "startpos moves e2e4", "go nodes 20000");
  EXPECT_EQ(bestmove(a), bestmove(b));
  // Nodes are compared with the limit only now and then, so a search may overshoot it; 2048 is the
  // slack allowed.
  EXPECT_LT(test_engine().pool().total_nodes(), 20000u + 2048u);
  // A small limit right after another search: its clock checks start afresh,
  // not a thousand nodes later where the last search's countdown stood.
  search(loop, "startpos", "go depth 5");
  search(loop, "startpos", "go nodes 100");
  EXPECT_LT(test_engine().pool().total_nodes(), 200u);
}

TEST(Search, StopPonderhitAndIsreadyDuringSearch) {
  CommandLoop loop(test_engine());
  CaptureOutput capture;
  loop.execute("setoption name Use NNUE value false");
  loop.execute("position startpos");
  loop.execute("go infinite");
  loop.execute("isready");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::string out = capture.take();
  EXPECT_NE(out.find("readyok"), std::string::npos);
  EXPECT_EQ(out.find("bestmove"), std::string::npos);  // infinite: no move before stop
  loop.execute("stop");
  test_engine().pool().wait_idle();
  EXPECT_NE(capture.take().find("bestmove "), std::string::npos);

  // The clock of 100 ms runs out during the 200 ms sleep, so only pondering can be holding the
  // move back.
  loop.execute("go ponder wtime 100 btime 100");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // This relies on the previous take having emptied the capture; otherwise the earlier "bestmove"
  // would be found again.
  EXPECT_EQ(capture.take().find("bestmove"), std::string::npos);  // pondering waits
  loop.execute("ponderhit");  // the time is long gone: the move comes at once
  test_engine().pool().wait_idle();
  EXPECT_NE(capture.take().find("bestmove "), std::string::npos);
}

TEST(Search, EveryCallerWaitingForTheSearchIsWoken) {
  CommandLoop loop(test_engine());
  CaptureOutput capture;
  loop.execute("setoption name Use NNUE value false");
  loop.execute("position startpos");
  loop.execute("go infinite");
  std::atomic<int> returned{0};
  std::thread a([&] { test_engine().pool().wait_idle(), ++returned; });
  std::thread b([&] { test_engine().pool().wait_idle(), ++returned; });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // both asleep on the search
  loop.execute("stop");
  // Polls for at most 500 x 10 ms, about five seconds, so a missed wake-up shows as a failed check
  // and not as an endless join.
  for (int i = 0; i < 500 && returned < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Must not be a fatal assertion: leaving the test before the joins would destroy running threads
  // and end the program.
  EXPECT_EQ(returned, 2);
  // A waiter left asleep may be freed by the end of another search; it may
  // as well take that search's wake-up from its thread, and the engine hangs.
  while (returned < 2) search(loop, "startpos", "go depth 1");
  a.join();
  b.join();
}

TEST(Search, ThreadsOptionRebuildsThePoolAndEmptiesTheTable) {
  CommandLoop loop(test_engine());
  // Puts entries in the table first, so that finding it empty after the change of threads means
  // something.
  search(loop, "startpos", "go depth 6");
  loop.execute("setoption name Threads value 3");
  EXPECT_EQ(test_engine().pool().size(), 3u);
  EXPECT_EQ(test_engine().table().fill_permille(), 0);
  const std::string out = search(loop, "startpos", "go depth 6");
  EXPECT_FALSE(bestmove(out).empty());
  // Back to one thread, since searches with several need not repeat their node counts.
  loop.execute("setoption name Threads value 1");
}

TEST(Search, BenchIsDeterministic) {
  CommandLoop loop(test_engine());
  // Runs the benchmark and cuts the node count out of its report, which goes to std::cerr. The
  // stream's buffer is swapped until the benchmark is idle and restored before `err` is destroyed.
  // The label is 18 characters long; without it the result is empty.
  auto nodes = [&] {
    CaptureOutput capture;
    std::stringstream err;
    std::streambuf* saved = std::cerr.rdbuf(err.rdbuf());
    loop.execute("bench 16 1 5");
    loop.wait_until_idle();  // the benchmark runs on a thread of its own
    std::cerr.rdbuf(saved);
    const std::string text = err.str();
    const std::size_t at = text.find("Nodes searched  : ");
    return at == std::string::npos ? std::string()
                                   : text.substr(at + 18, text.find('\n', at) - at - 18);
  };
  const std::string first = nodes();
  // Two runs without a report would compare equal, so an empty count has to fail by itself.
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, nodes());
}

}  // namespace
