// Commands of the loop, run in-process with standard output captured.
#include "shell/command_loop.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "board/notation.h"
#include "evaluation/classical.h"
#include "evaluation/network/kernels.h"
#include "search/worker_pool.h"
#include "shell/engine.h"
#include "shell/options.h"
#include "test_support.h"

namespace {

// Runs one command and waits for a search or benchmark it may have started.
std::string run(CommandLoop& loop, const std::string& line) {
  CaptureOutput capture;
  // The return value of execute is dropped here, so tests that care whether the loop goes on call
  // execute themselves.
  loop.execute(line);
  // The wait must come before the capture is taken: a search prints its bestmove after execute has
  // returned, and an earlier take would miss it.
  loop.wait_until_idle();
  return capture.take();
}

TEST(CommandLoop, UciListsIdentityThenOptionsThenUciok) {
  CommandLoop loop(test_engine());
  const std::string out = run(loop, "uci");
  // rfind with position 0 can match only at the very start, so this is a prefix test. The line
  // must come first in the output, not just somewhere in it.
  EXPECT_EQ(out.rfind("id name Trelwick ", 0), 0u);
  EXPECT_NE(out.find("\nid author "), std::string::npos);
  // The two line feeds pin the blank line between the identity and the options, and with it that
  // this option is listed first.
  EXPECT_NE(out.find("\n\noption name Debug Log File type string default \n"), std::string::npos);
  // With uciok directly behind it, this option has to be the last one listed.
  EXPECT_NE(out.find("option name EvalFile type string default vi-62va826v1e6z.nnue\nuciok\n"),
            std::string::npos);
}

TEST(CommandLoop, SimpleReplies) {
  CommandLoop loop(test_engine());
  EXPECT_EQ(run(loop, "isready"), "readyok\n");
  EXPECT_EQ(run(loop, "frobnicate 3"), "Unknown command: frobnicate 3\n");
  // An unknown line is echoed exactly as it came, blanks included, and an empty line counts as
  // unknown too. The names of commands are case-sensitive, as the "Isready" below shows.
  EXPECT_EQ(run(loop, ""), "Unknown command: \n");
  EXPECT_EQ(run(loop, "   "), "Unknown command:    \n");
  EXPECT_EQ(run(loop, "Isready"), "Unknown command: Isready\n");
  const std::string report = run(loop, "compiler");
  EXPECT_NE(report.find("Compilation settings include:  64bit"), std::string::npos);
  // The kernels depend on the processor the test runs on, so the expected name is asked of the
  // same run-time choice instead of being written out.
  EXPECT_NE(report.find(std::string("\nNetwork kernels chosen at run time: ") +
                        Eval::NNUE::kernel_path_name(Eval::NNUE::active_kernel_path()) + "\n"),
            std::string::npos);
#if defined(__x86_64__)
  EXPECT_NE(report.find(std::string("\nClassical evaluation bit count chosen at run time: ") +
                        (Eval::hardware_popcount ? "POPCNT" : "table") + "\n"),
            std::string::npos);
#else
  EXPECT_NE(report.find("\nClassical evaluation bit count: the processor's instruction\n"),
            std::string::npos);
#endif
  // execute returns false only to end the loop, as for "quit". A "stop" with no search running is
  // harmless and returns true.
  EXPECT_FALSE(loop.execute("quit"));
  EXPECT_TRUE(loop.execute("stop"));
}

TEST(CommandLoop, PositionPlaysMovesUntilTheFirstIllegalOne) {
  CommandLoop loop(test_engine());
  // The word "xx" ends the list, so g1f3 is not played although it would be legal: the FEN below
  // still has the knight on g1 and White to move at move 2.
  run(loop, "position startpos moves e2e4 e7e5 xx g1f3");
  EXPECT_EQ(loop.board().to_fen(), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2");
  // Without arguments, or with a word that is neither "startpos" nor "fen", the command leaves the
  // board as it was.
  run(loop, "position");
  run(loop, "position sideways");
  EXPECT_EQ(loop.board().to_fen(), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2");
  // Castling is given as the king's two-square move. The rook lands on f1, the right is gone and
  // the halfmove clock goes from 0 to 1, while the move number stays 1 until Black has moved.
  run(loop, "position fen 4k3/8/8/8/8/8/8/4K2R w K - 0 1 moves e1g1");
  EXPECT_EQ(loop.board().to_fen(), "4k3/8/8/8/8/8/8/5RK1 b - - 1 1");
}

TEST(CommandLoop, InvalidPositionsAreRefusedWithOneLine) {
  // In order: no kings at all, two white kings, a pawn on the first rank, White in check with
  // Black to move, and 24 black pieces. The rows after these have a faulty or missing side to
  // move.
  const char* fens[] = {
      "8/8/8/8/8/8/8/8 w - - 0 1",
      "4k3/8/8/8/8/8/8/4KK2 w - - 0 1",
      "4k3/8/8/8/8/8/8/P3K3 w - - 0 1",
      "4k3/8/8/8/8/8/8/4K2r b - - 0 1",
      "qqqqkqqq/qqqqqqqq/qqqqqqqq/8/8/8/8/4K3 w - - 0 1",
      // No side to move: not read as Black's move.
      "rnb1k1nr/ppppqpbp/6p1/4p2P/P7/7R/1PPPPPP1/RNBQKBN1  Qkq - 0 1",
      "4k3/8/8/8/8/8/8/4K3",
      "4k3/8/8/8/8/8/8/4K3 white - - 0 1",
  };
  for (const char* fen : fens) {
    CommandLoop loop(test_engine());
    // A position other than the starting one is set first, so that a refusal which reset the board
    // would show up in the comparison with the text saved here.
    run(loop, "position startpos moves e2e4");
    const std::string before = loop.board().to_fen();
    const std::string out = run(loop, std::string("position fen ") + fen);
    EXPECT_EQ(out.rfind("info string Invalid position: ", 0), 0u) << fen;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << fen;
    EXPECT_EQ(loop.board().to_fen(), before) << fen;
  }
}

TEST(CommandLoop, ChessNineSixtyCastlingText) {
  CommandLoop loop(test_engine());
  run(loop, "setoption name UCI_Chess960 value true");
  // The rights are written as the files of the rooks, here h and f, instead of K and Q. The FEN
  // has to come back unchanged, so the same letters are used for output.
  run(loop, "position fen bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9");
  EXPECT_EQ(loop.board().to_fen(),
            "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9");
  // In this mode castling is written as the king moving onto its own rook. The outcome is the same
  // as for e1g1 in standard chess: king on g1, rook on f1.
  run(loop, "position fen 4k3/8/8/8/8/8/8/4K2R w H - 0 1 moves e1h1");
  EXPECT_EQ(loop.board().to_fen(), "4k3/8/8/8/8/8/8/5RK1 b - - 1 1");
  run(loop, "setoption name UCI_Chess960 value false");
  // The same position in standard mode: the castling move must now be printed as e1g1, with no
  // trace of the king-takes-rook form.
  run(loop, "position fen 4k3/8/8/8/8/8/8/4K2R w K - 0 1");
  const std::string out = run(loop, "go perft 1");
  EXPECT_NE(out.find("e1g1: 1"), std::string::npos);
  EXPECT_EQ(out.find("e1h1"), std::string::npos);
}

TEST(CommandLoop, GoPerftCountsAndReports) {
  CommandLoop loop(test_engine());
  // No position was set, so the count runs from the starting position: 20 first moves with 20
  // replies each give 400, and each first move reports its own 20.
  const std::string out = run(loop, "go perft 2");
  EXPECT_NE(out.find("e2e4: 20\n"), std::string::npos);
  EXPECT_NE(out.find("\nNodes searched: 400\n\n"), std::string::npos);
  EXPECT_EQ(out.find("bestmove"), std::string::npos);
  const std::string go = run(loop, "go depth 3");
  EXPECT_NE(go.find("\nbestmove "), std::string::npos);
}

TEST(CommandLoop, GoParsing) {
  TestBoard b(StartFen);
  // It starts as true so that the check below proves that parse_go clears it when the word
  // "ponder" is missing.
  bool ponder = true;
  GoLimits l = parse_go(b.board, "searchmoves e2e4 wtime 1000", ponder);
  EXPECT_EQ(l.search_moves, std::vector<Move>{make_move(SqE2, SqE4)});
  EXPECT_EQ(l.time_left[White], 1000);  // the list ends at the next parameter
  EXPECT_FALSE(ponder);

  l = parse_go(b.board,
               "wtime 60000 btime 50000 winc 100 binc 200 movestogo 30 ponder depth 12 nodes 5000 "
               "mate 3 movetime 700 infinite",
               ponder);
  EXPECT_EQ(l.time_left[White], 60000);
  EXPECT_EQ(l.time_left[Black], 50000);
  EXPECT_EQ(l.increment[White], 100);
  EXPECT_EQ(l.increment[Black], 200);
  EXPECT_EQ(l.moves_to_go, 30);
  EXPECT_EQ(l.depth_limit, 12);
  EXPECT_EQ(l.node_limit, 5000);
  EXPECT_EQ(l.mate_in, 3);
  EXPECT_EQ(l.move_time, 700);
  EXPECT_EQ(l.infinite, 1);
  EXPECT_TRUE(ponder);
  EXPECT_TRUE(l.uses_clock());
  EXPECT_GT(l.start_time, 0);

  // A value word that is no number is skipped over; the reading goes on.
  l = parse_go(b.board, "depth 7 wtime x btime 300", ponder);
  EXPECT_EQ(l.depth_limit, 7);
  EXPECT_EQ(l.time_left[White], 0);
  EXPECT_EQ(l.time_left[Black], 300);
  // Here the word after "depth" is itself a parameter. It must not be swallowed as a value, so
  // wtime still reads 500. "--" is no number and "movetime" has nothing after it, so both limits
  // stay 0, which means not set.
  l = parse_go(b.board, "depth wtime 500 nodes -- movetime", ponder);
  EXPECT_EQ(l.depth_limit, 0);
  EXPECT_EQ(l.time_left[White], 500);
  EXPECT_EQ(l.node_limit, 0);
  EXPECT_EQ(l.move_time, 0);
}

// The move list of "searchmoves" ends at the next parameter; words in it
// that are no legal move are named and skipped, and a list without a legal
// move stays a list (of nothing) instead of turning into "every move".
TEST(CommandLoop, GoSearchmovesList) {
  TestBoard b(StartFen);
  const Move e2e4 = make_move(SqE2, SqE4), d2d4 = make_move(SqD2, SqD4);
  struct Row {
    const char* args;
    std::vector<Move> moves;
    // One note for each ignored word, in the order of the words, and a last one if no legal move
    // is left. MoveNone as the only entry keeps such a list from being empty.
    std::vector<std::string> notes;
  };
  const Row rows[] = {
      {"searchmoves e2e4 d2d4 wtime 1000 btime 1000", {e2e4, d2d4}, {}},
      {"depth 3 searchmoves d2d4 ponder", {d2d4}, {}},
      {"searchmoves e2e4 e2e5 xx d2d4 infinite",
       {e2e4, d2d4},
       {"Ignored searchmoves word e2e5: not a legal move",
        "Ignored searchmoves word xx: not a legal move"}},
      {"searchmoves e7e5 movetime 50",
       {MoveNone},
       {"Ignored searchmoves word e7e5: not a legal move",
        "No legal move among the searchmoves: nothing to search"}},
      {"searchmoves wtime 1000", {}, {}},  // no list at all: every move
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args);
    bool ponder = false;
    std::vector<std::string> notes;
    const GoLimits l = parse_go(b.board, row.args, ponder, &notes);
    EXPECT_EQ(l.search_moves, row.moves);
    EXPECT_EQ(notes, row.notes);
  }
}

// Every number is brought into a range the time arithmetic cannot overflow
// in, and a limit given is never zero, which would mean no limit at all.
TEST(CommandLoop, GoNumbersAreSaturated) {
  TestBoard b(StartFen);
  bool ponder;
  // The first number is the largest a signed 64-bit integer holds; the second, 10 to the power of
  // 20, does not fit in one at all. Both have to end at the same upper bound instead of wrapping
  // or being skipped.
  GoLimits l = parse_go(b.board,
                        "wtime 9223372036854775807 btime 100000000000000000000 winc -5 binc "
                        "9223372036854775807 movestogo 99999999999 nodes 0 depth 0 mate -3 "
                        "perft 100000",
                        ponder);
  EXPECT_EQ(l.time_left[White], GoRange::MaxTime);
  EXPECT_EQ(l.time_left[Black], GoRange::MaxTime);
  // A negative increment becomes 0 and not 1: unlike for a limit, zero is a meaningful value here.
  EXPECT_EQ(l.increment[White], 0);
  EXPECT_EQ(l.increment[Black], GoRange::MaxTime);
  EXPECT_EQ(l.moves_to_go, GoRange::MaxMovesToGo);
  EXPECT_EQ(l.node_limit, 1);
  EXPECT_EQ(l.depth_limit, 1);
  EXPECT_EQ(l.mate_in, 1);
  EXPECT_EQ(l.perft_depth, MaxPly);
  l = parse_go(b.board, "wtime -100 btime 0 movetime 0", ponder);
  EXPECT_EQ(l.time_left[White], 1);  // a clock that has run out is still a clock
  EXPECT_EQ(l.time_left[Black], 1);
  EXPECT_EQ(l.move_time, 1);
  EXPECT_TRUE(l.uses_clock());
}

TEST(CommandLoop, DisplayShowsBoardFenKeyAndCheckers) {
  CommandLoop loop(test_engine());
  std::string out = run(loop, "d");
  EXPECT_EQ(
      out.rfind("\n +---+---+---+---+---+---+---+---+\n | r | n | b | q | k | b | n | r | 8\n", 0),
      0u);
  EXPECT_NE(
      out.find("   a   b   c   d   e   f   g   h\n\nFen: " + std::string(StartFen) + "\nKey: "),
      std::string::npos);
  // The 5 skips the text "Key: " itself. The first character that is no upper-case hexadecimal
  // digit must then be 16 places on, so a 64-bit key is printed with its leading zeros.
  const std::size_t key = out.find("Key: ") + 5;
  EXPECT_EQ(out.find_first_not_of("0123456789ABCDEF", key), key + 16);
  EXPECT_NE(out.find("\nCheckers: \n"), std::string::npos);
  run(loop, "position fen 4k3/8/8/8/8/8/4r3/R3K2R w KQ - 0 1");
  // Each checking square is followed by a blank, hence the one before the line feed. The rook on
  // e2 stands next to the king on e1.
  EXPECT_NE(run(loop, "d").find("\nCheckers: e2 \n"), std::string::npos);
}

TEST(CommandLoop, FlipMirrorsAndTwiceRestores) {
  CommandLoop loop(test_engine());
  // The last move, f7f5, passes the white pawn on e5, which leaves f6 as the en passant square and
  // so puts that field to the test as well.
  run(loop,
      "position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1 moves d7d5 e4e5 "
      "f7f5");
  const std::string fen = loop.board().to_fen();
  ASSERT_EQ(fen, "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3");
  run(loop, "flip");
  // The ranks are mirrored and the colours swapped: f6 becomes f3 and Black is to move, while both
  // counters stay as they were.
  EXPECT_EQ(loop.board().to_fen(), "rnbqkbnr/pppp1ppp/8/8/3PpP2/8/PPP1P1PP/RNBQKBNR b KQkq f3 0 3");
  run(loop, "flip");
  EXPECT_EQ(loop.board().to_fen(), fen);
}

TEST(CommandLoop, FlipTwiceIsTheIdentityOnTheWholePerftSuite) {
  std::ifstream file(test_data_path("perft.epd"));
  CommandLoop loop(test_engine());
  int flipped = 0;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    const bool chess960 = line.find(";960") != std::string::npos;
    // The option is set for each line, to false as well as to true, so that no line is read in the
    // mode of the one before it.
    run(loop, std::string("setoption name UCI_Chess960 value ") + (chess960 ? "true" : "false"));
    // The FEN is the text before the first semicolon; what follows it in the file is not part of
    // the position.
    run(loop, "position fen " + line.substr(0, line.find(';')));
    const std::string fen = loop.board().to_fen();
    const HashKey key = loop.board().key();
    run(loop, "flip");
    // Even a fully symmetric position changes its text, because the side to move changes.
    EXPECT_NE(loop.board().to_fen(), fen);
    run(loop, "flip");
    EXPECT_EQ(loop.board().to_fen(), fen);
    // The key is compared on its own, since equal text does not show that the hash was rebuilt
    // correctly.
    EXPECT_EQ(loop.board().key(), key);
    ++flipped;
  }
  // Without this bound a missing or empty file would let the test pass with nothing checked.
  EXPECT_GT(flipped, 300);
}

// Random and mutated command lines must never crash the loop or leave it with
// a board that breaks its own invariants.
TEST(CommandLoop, SurvivesRandomAndMutatedInput) {
  const std::vector<std::string> seeds = {
      "position startpos moves e2e4 e7e5 g1f3",
      "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1 moves "
      "e1c1",
      "position fen bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
      "position fen 8/8/8/KPp4r/8/8/8/7k w - c6 0 2",
      "go perft 2",
      "go wtime 100 btime 100 searchmoves e2e4",
      "setoption name Hash value 64",
      "setoption name UCI_Chess960 value true",
      "setoption name UCI_Chess960 value false",
      "d",
      "flip",
      "isready",
      "uci",
      "setoption name",
      "setoption",
      "position fen",
      "go",
  };
  const std::string alphabet = "pnbrqkPNBRQK12345678/ -wKQkqabcdefgh0x9";
  // The fixed seed makes each run produce the same lines, so a failure can be repeated. Plain
  // remainders are used since the library's distributions may differ between implementations.
  std::mt19937 rng(7);
  CommandLoop loop(test_engine());
  CaptureOutput capture;
  for (int i = 0; i < 5000; ++i) {
    std::string line = seeds[rng() % seeds.size()];
    // From 0 to 5 edits, so some seeds are run unchanged.
    const int edits = rng() % 6;
    // An edit may empty the line. The loop must stop then, as the remainder by a size of 0 below
    // would be undefined.
    for (int e = 0; e < edits && !line.empty(); ++e) {
      const std::size_t at = rng() % line.size();
      switch (rng() % 4) {
        case 0:
          line[at] = alphabet[rng() % alphabet.size()];
          break;
        case 1:
          line.erase(at, 1 + rng() % 8);
          // The count may reach past the end; erase then removes just what is left.
          break;
        case 2:
          line.insert(at, 1, alphabet[rng() % alphabet.size()]);
          break;
        default:
          line = line.substr(0, at);
          break;
      }
    }
    // About one line in 50 gets a tail of 100000 equal characters: an x, a blank, a slash or an 8.
    if (rng() % 50 == 0) line += std::string(100000, "x /8"[rng() % 4]);
    // About one line in 40 is replaced altogether by a FEN of up to 89 NUL bytes and a number,
    // whatever the edits made of it.
    if (rng() % 40 == 0)
      line = "position fen " + std::string(rng() % 90, '\0') + std::to_string(rng());
    // Mutations can turn a shallow perft into a slow one; keep the test fast.
    const std::size_t perft = line.find("perft");
    // Any digit from 3 to 9 behind the word drops the line, even one in a later word; the
    // unchanged seed with depth 2 passes.
    if (perft != std::string::npos && line.find_first_of("3456789", perft) != std::string::npos)
      continue;
    if (line.find("Debug") != std::string::npos) continue;
    // execute is called directly because run would wait for the search to finish, and one without
    // a limit ends only at the "stop" sent next.
    loop.execute(line);
    loop.execute("stop");  // searches the mutations left unbounded end here
    // The workers must be idle before the next line changes the position or the options.
    test_engine().pool().wait_idle();
    const Board& b = loop.board();
    // position_problem returns null for a valid board, so a refused FEN must have left the last
    // valid one in place.
    ASSERT_EQ(position_problem(b), nullptr) << line;
    ASSERT_EQ(b.pieces(White) | b.pieces(Black), b.occupancy()) << line;
    capture.take();
  }
}

}  // namespace
