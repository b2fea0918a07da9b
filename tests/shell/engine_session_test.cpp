// The engine as a child process in a timed conversation: commands that arrive
// while a search or benchmark runs, refused values, go arithmetic, and the
// moves it answers. Run by every build, the sanitizer builds included, where a
// race, an overflow or a bad access turns into a failed exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using namespace std::string_literals;

struct Case {
  const char* name;
  std::vector<std::string> script;
  std::vector<std::string> expect;  // in this order in the output
  std::vector<std::string> absent = {};
  int status = 0;
  std::vector<std::string> args = {};
  // NAME=VALUE for the engine's environment; $FAIL_POINTS preloads the
  // library that refuses threads and memory (tests/support/fail_points.cpp).
  std::vector<std::string> env = {};
  bool needs_tablebases = false;      // skipped without the committed tables
  std::vector<std::string> log = {};  // in this order in the debug log $TMP/log
  // Files the case needs in $TMP before the engine starts.
  void (*prepare)(const std::string& tmp) = nullptr;
  std::string program = {};    // empty: the engine itself
  std::string directory = {};  // the working directory; empty: the tests'
  std::int64_t deadline_ms = 60000;
  // Checks beyond the texts, on the whole output.
  void (*check)(const std::string& out) = nullptr;
  int signal = 0;             // the signal expected to end it (status -1)
  bool close_output = false;  // standard output closed from the start
};

// The words after `prefix` on each line that starts with it.
std::vector<std::vector<std::string>> lines_starting(const std::string& out,
                                                     const std::string& prefix) {
  std::vector<std::vector<std::string>> found;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(prefix, 0) != 0) continue;
    std::istringstream words(line.substr(prefix.size()));
    found.emplace_back(std::istream_iterator<std::string>(words),
                       std::istream_iterator<std::string>());
  }
  return found;
}

// The first "bestmove X ponder Y" is of the position "d" shows after it: X is
// legal there and Y is legal after X.
void ponder_move_is_a_legal_reply(const std::string& out) {
  const auto best = lines_starting(out, "bestmove ");
  const auto fen = lines_starting(out, "Fen: ");
  ASSERT_FALSE(best.empty());
  ASSERT_FALSE(fen.empty());
  ASSERT_EQ(best[0].size(), 3u) << out;
  EXPECT_EQ(best[0][1], "ponder");
  std::string fen_text;
  for (const std::string& w : fen[0]) fen_text += w + " ";
  TestBoard b(fen_text);
  ASSERT_NE(parse_move(b.board, best[0][0]), MoveNone) << best[0][0];
  b.play({best[0][0].c_str()});
  EXPECT_NE(parse_move(b.board, best[0][2]), MoveNone) << best[0][2];
}

// At full strength the engine takes the pawn (the first search); at level 0
// it looks at four lines and plays one drawn at random, the weaker the
// level the more often not the best: in sixteen searches at least once
// another move (all sixteen the capture has a chance of about 1 in 60000).
void skill_plays_other_moves(const std::string& out) {
  const auto best = lines_starting(out, "bestmove ");
  ASSERT_EQ(best.size(), 17u);
  ASSERT_FALSE(best[0].empty());
  EXPECT_EQ(best[0][0], "e4d5");
  TestBoard position(StartFen);
  position.play({"e2e4", "d7d5"});
  int others = 0;
  for (std::size_t i = 1; i < best.size(); ++i) {
    ASSERT_FALSE(best[i].empty());
    EXPECT_NE(parse_move(position.board, best[i][0]), MoveNone) << best[i][0];
    others += best[i][0] != "e4d5";
  }
  EXPECT_GT(others, 0) << out;
}

// The same five pieces searched without and with the tables: only with them
// do the probes inside the tree (the root has no table) find the win after
// the knight is taken, and the score is a tablebase win.
void tablebases_change_the_score(const std::string& out) {
  // The last depth-8 line before each bestmove.
  std::vector<std::string> last_lines;
  std::string depth8;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("info depth 8 ", 0) == 0) depth8 = line;
    if (line.rfind("bestmove ", 0) == 0) last_lines.push_back(depth8);
  }
  ASSERT_EQ(last_lines.size(), 2u) << out;
  const std::string& without = last_lines[0];
  const std::string& with = last_lines[1];
  EXPECT_NE(without.find(" tbhits 0 "), std::string::npos) << without;
  EXPECT_EQ(without.find(" score cp 15"), std::string::npos) << without;
  EXPECT_EQ(with.find(" tbhits 0 "), std::string::npos) << with;
  EXPECT_NE(with.find(" score cp 15"), std::string::npos) << with;  // a tablebase win
}

// The four lines for a network named NAME that cannot be used; the next
// search follows them with the last, NETWORK_END_LINE.
#define NETWORK_PROBLEM_LINES(NAME)                                                            \
  "info string ERROR: If the UCI option \"Use NNUE\" is set to true, network evaluation "      \
  "parameters compatible with the engine must be available.\n"                                 \
  "info string ERROR: The option is set to true, but the network file " NAME                   \
  " was not "                                                                                  \
  "loaded successfully.\n"                                                                     \
  "info string ERROR: The UCI option EvalFile might need to specify the full path, including " \
  "the directory name, to the network file.\n"                                                 \
  "info string ERROR: The default net can be downloaded from: networks/vi-62va826v1e6z.nnue "  \
  "of the Trelwick source tree (see docs/network.md).\n"
#define NETWORK_END_LINE "info string ERROR: The engine will be terminated now.\n"
#define MISSING_NETWORK_LINES NETWORK_PROBLEM_LINES("missing.nnue")
#define NETWORK_NOT_LOADED(NAME) NETWORK_PROBLEM_LINES(NAME) NETWORK_END_LINE

// The engine's last line says that it ends: nothing follows it, not the
// answer to a command already sent. (Not for a benchmark, whose progress on
// standard error may be read after it.)
void ends_with_the_end_line(const std::string& out) {
  const std::string last = NETWORK_END_LINE;
  ASSERT_GE(out.size(), last.size()) << out;
  EXPECT_EQ(out.substr(out.size() - last.size()), last) << out;
}

// Empty and truncated network files, a FIFO, and a FIFO under a table
// file's name, in $TMP.
void odd_files(const std::string& tmp) {
  std::ofstream(tmp + "/empty.nnue");
  std::string bytes(1000, '\0');
  std::ifstream(tmp + "/copy.nnue", std::ios::binary).read(bytes.data(), bytes.size());
  std::ofstream(tmp + "/truncated.nnue", std::ios::binary) << bytes;
  std::filesystem::create_directories(tmp + "/tb");
  for (const std::string fifo : {"/fifo", "/tb/KRvK.rtbw"})
    ASSERT_EQ(mkfifo((tmp + fifo).c_str(), 0600), 0) << fifo;
}

// The engine under $TMP/real with a network beside it, reached through a
// link in $TMP/link, started from $TMP/work.
void engine_behind_a_link(const std::string& tmp, bool with_network) {
  namespace fs = std::filesystem;
  for (const char* sub : {"real", "link", "work"}) fs::create_directories(tmp + "/" + sub);
  fs::copy_file(TRELWICK_ENGINE_PATH, tmp + "/real/trelwick");
  if (with_network) fs::copy_file(tmp + "/copy.nnue", tmp + "/real/beside.nnue");
  fs::create_symlink(tmp + "/real/trelwick", tmp + "/link/trelwick");
}

// A search that is certainly running, and the lines that end one.
#define SEARCHING "position startpos", "go infinite", "await info depth 3"
#define THEN_READY "isready", "await readyok"
#define SKILL_SEARCH "go depth 4", "await bestmove"
#define SKILL_SEARCHES                                                                \
  SKILL_SEARCH, SKILL_SEARCH, SKILL_SEARCH, SKILL_SEARCH, SKILL_SEARCH, SKILL_SEARCH, \
      SKILL_SEARCH, SKILL_SEARCH

// Placeholders: $NET a loadable network under another name than the built-in
// one, $TB the 3- and 4-piece tablebases, $TMP a directory for files of the case.
const Case Cases[] = {
    // Commands during a search: each stops it first (its bestmove comes out)
    // and then runs, while isready, stop and ponderhit act at once.
    {"HashDuringSearch",
     {SEARCHING, "setoption name Hash value 32", THEN_READY},
     {"bestmove", "readyok"}},
    {"ThreadsDuringSearch",
     {SEARCHING, "setoption name Threads value 2", THEN_READY},
     {"bestmove", "readyok"}},
    {"ClearHashDuringSearch",
     {SEARCHING, "setoption name Clear Hash", THEN_READY},
     {"bestmove", "readyok"}},
    {"NewGameDuringSearch", {SEARCHING, "ucinewgame", THEN_READY}, {"bestmove", "readyok"}},
    {"GoDuringSearch",
     {SEARCHING, "go depth 3", "await bestmove", "await bestmove"},
     {"bestmove", "info depth 3", "bestmove"}},
    {"BenchDuringSearch",
     {SEARCHING, "bench 16 1 2", "await Nodes searched  : "},
     {"bestmove", "Position: 47/47", "Nodes searched  : "}},
    {"EvalFileDuringSearch",
     {SEARCHING, "wait 300", "setoption name EvalFile value $NET", "go depth 2", "await bestmove",
      "await bestmove"},
     {"bestmove", "info string NNUE evaluation using $NET enabled", "bestmove"}},
    {"UseNnueDuringSearch",
     {"setoption name Use NNUE value false", SEARCHING, "setoption name EvalFile value $NET",
      "setoption name Use NNUE value true", "go depth 2", "await bestmove", "await bestmove"},
     {"bestmove", "info string NNUE evaluation using $NET enabled", "bestmove"}},
    {.name = "SyzygyPathDuringSearch",
     .script = {"setoption name SyzygyPath value $TB",
                "position fen 8/8/4k3/8/2KR1r2/8/3P4/8 w - - 0 1", "go infinite",
                "await info depth 6", "setoption name SyzygyPath value <empty>",
                "setoption name SyzygyPath value $TB", "go depth 6", "await bestmove",
                "await bestmove"},
     .expect = {"info string Found ", "bestmove", "info string Found ", "bestmove"},
     .needs_tablebases = true},
    {.name = "DebugLogDuringSearch",
     .script = {SEARCHING, "setoption name Debug Log File value $TMP/log", "go infinite",
                "wait 100", THEN_READY, "stop", "await bestmove"},
     .expect = {"bestmove", "readyok", "bestmove"},
     .log = {">> stop\n", "<< bestmove "}},
    {"PositionDuringSearch",
     {SEARCHING, "position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "go depth 2",
      "await bestmove", "await bestmove"},
     {"bestmove", "bestmove d1d8"}},
    {"FlipDuringSearch",
     {SEARCHING, "flip", "d"},
     {"bestmove", "Fen: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"}},
    {"EvalDuringSearch",
     {SEARCHING, "eval", THEN_READY},
     {"bestmove", "Final evaluation", "readyok"}},
    {"IsreadyDuringSearch",
     {SEARCHING, THEN_READY, "wait 100", "stop", "await bestmove"},
     {"readyok", "bestmove"}},
    {"PonderSearchEndsOnPonderhit",
     {"position startpos", "go ponder wtime 100 btime 100", "wait 300", "ponderhit",
      "await bestmove"},
     {"bestmove"}},
    {"StopDuringPerft",
     {"position startpos", "go perft 8", "wait 300", "stop", THEN_READY},
     {"readyok"},
     {"Nodes searched"}},
    {"QuitDuringPerft", {"position startpos", "go perft 8", "wait 300", "quit"}, {}},
    {"StopDuringBench",
     {"bench 16 1 40", "await Position: 1/47", "wait 200", "stop", "await bestmove", THEN_READY},
     {"bestmove", "readyok"},
     {"Position: 2/47", "Nodes searched  :"}},
    {"QuitDuringBench", {"bench 16 1 40", "await Position: 1/47", "wait 200", "quit"}, {}},
    {"PonderhitAndIsreadyDuringBench",
     {"bench 16 1 40", "await Position: 1/47", "ponderhit", THEN_READY, "d"},
     {"readyok", "bestmove", "Fen: "},
     {"Nodes searched  :"}},

    // Option values that are refused, or cannot be put into effect, are
    // answered with one line; the engine lives on with the old value.
    {"NanAndInfinityValues",
     {"setoption name Hash value nan", "setoption name Threads value nan",
      "setoption name Skill Level value nan", "setoption name Contempt value -nan",
      "setoption name Slow Mover value inf", "setoption name Move Overhead value x",
      "go wtime 1000 btime 1000", "await bestmove"},
     {"Invalid value for option Hash: nan", "Invalid value for option Threads: nan",
      "Invalid value for option Skill Level: nan", "Invalid value for option Contempt: -nan",
      "Invalid value for option Slow Mover: inf", "Invalid value for option Move Overhead: x",
      "bestmove"}},
    {"HashTooLargeToAllocate",
     {"setoption name Hash value 33554432", THEN_READY, "go depth 3", "await bestmove"},
     {"info string Failed to allocate 33554432MB for transposition table; it keeps its 16MB\n"
      "readyok",
      "bestmove"}},
    {"UnwritableDebugLog",
     {"setoption name Debug Log File value /nonexistent/dir/log", THEN_READY},
     {"info string Unable to open debug log file /nonexistent/dir/log\nreadyok"}},
    // Bench refusals: one line each (on standard error, so each is awaited
    // before the next command keeps the two streams in order), no exit.
    {"BenchRefusals",
     {"bench 16 1 13 /nonexistent/positions.fen", "await Unable to open file", "bench 16 1 0",
      "await Invalid bench limit 0", "bench 16 1 abc", "await Invalid bench limit abc",
      "bench 16 1 99999999999999999999", "await Invalid bench limit 9",
      "bench 16 1 13 default infinite", "await Invalid bench limit type", "bench 16 1 13 $TMP",
      "await Unable to open file", "bench nan 1 1", "await Invalid value for option Hash",
      THEN_READY},
     {"Unable to open file /nonexistent/positions.fen",
      "Invalid bench limit 0 for depth: a whole number from 1 to 246",
      "Invalid bench limit abc for depth", "Invalid bench limit 99999999999999999999 for depth",
      "Invalid bench limit type infinite", "Unable to open file $TMP",
      "Invalid value for option Hash: nan", "readyok"},
     {"Nodes searched  :"}},

    // go arithmetic: every number saturated, bad words skipped, and never
    // an unbounded search from a limit of zero.
    {"HugeClockValues",
     {"position startpos", "go wtime 9223372036854775807 winc 9223372036854775807",
      "await info depth 2", "stop", "await bestmove",
      "go wtime 100000000000000000 btime 100000000000000000", "await info depth 2", "stop",
      "await bestmove", "setoption name nodestime value 10000",
      "go wtime 9223372036854775807 btime 9223372036854775807 winc 9223372036854775807",
      "await info depth 2", "stop", "await bestmove"},
     {"bestmove", "bestmove", "bestmove"},
     {"bestmove a2a3"}},
    {"ZeroNegativeAndBadWords",
     {"position startpos", "go depth 0", "await bestmove", "go movetime 0", "await bestmove",
      "go nodes 0", "await bestmove", "go nodes -5", "await bestmove", "go wtime 0 btime 0",
      "await bestmove", "go wtime -100 btime -100 winc -5 movestogo -3", "await bestmove",
      "go depth x wtime y btime 300 wtime 300", "await bestmove"},
     {"info depth 1", "bestmove", "bestmove", "bestmove", "bestmove", "bestmove", "bestmove",
      "bestmove"}},

    // "nodestime": a timed move overdraws the node budget at once (10 ms of
    // a node each); it may shorten the timed moves after it, but every search
    // without a clock runs to its own limit, and infinite and ponder searches
    // go on until "stop". Each search's deepest line and its "readyok" are
    // expected in turn, so a search cut short after depth 1 fails the case.
    {"NodestimeLeavesUntimedSearchesAlone",
     {"setoption name nodestime value 1",
      "position startpos",
      "go wtime 10 btime 10",
      "await bestmove",
      "go depth 6",
      "await bestmove",
      THEN_READY,
      "go nodes 20000",
      "await bestmove",
      THEN_READY,
      "go movetime 1000",
      "await bestmove",
      THEN_READY,
      "position fen 6k1/8/8/8/8/8/R7/1R4K1 w - - 0 1",
      "go mate 2",
      "await bestmove",
      THEN_READY,
      "position startpos",
      "go infinite",
      "wait 200",
      THEN_READY,
      "stop",
      "go ponder",
      "wait 100",
      "ponderhit",
      "wait 200",
      THEN_READY,
      "stop"},
     {"bestmove", "info depth 6", "bestmove", "readyok", "info depth 8", "bestmove", "readyok",
      "info depth 9", "bestmove", "readyok", "score mate 2", "bestmove b1b7", "readyok",
      "info depth 3", "readyok", "bestmove", "info depth 3", "readyok", "bestmove"}},
    // The fuzzed conversation in which "go infinite" answered at once: the
    // node budget that the benchmark and the timed move had spent ended the
    // movetime searches after a few hundred nodes and the infinite one after
    // its first iteration. Every search starts from its own "go" alone.
    {"SpentNodeBudgetDoesNotEndTheNextSearches",
     {"setoption name nodestime value 600", "bench 16 1 2 default mate", "await Position: 1/47",
      "wait 100", "flip", "position startpos", "go wtime 10 btime 10 winc 10 binc 0 movestogo 1",
      "await bestmove", "position fen 8/8/8/8/3k4/7q/8/1B1Kr3 w - - 0 1", "go movetime 20",
      "go movetime 300",
      "position fen rnb1k1nr/ppppqpbp/6p1/4p2P/P7/7R/1PPPPPP1/RNBQKBN1 b Qkq - 0 1",
      "go movetime 300", "d", "isready", "go infinite", "wait 300", THEN_READY, "stop"},
     {"Fen: rnb1k1nr/ppppqpbp/6p1/4p2P/P7/7R/1PPPPPP1/RNBQKBN1 b Qkq - 0 1", "readyok", "bestmove",
      "readyok", "bestmove"}},

    // The move answered is always searched, and always one of the user
    // interface's position.
    {"LowClockTakesTheQueen",
     {"position fen 2r3k1/5ppp/8/8/1q6/8/5PPP/1R1Q2K1 w - - 0 1", "go wtime 200 btime 200",
      "await bestmove", "go wtime 400 btime 400", "await bestmove", "go wtime 600 btime 600",
      "await bestmove", "ucinewgame", "position fen 2r3k1/5ppp/8/8/1q6/8/5PPP/1R1Q2K1 w - - 0 1",
      "go wtime 200 btime 200", "await bestmove"},
     {"bestmove b1b4", "bestmove b1b4", "bestmove b1b4", "bestmove b1b4"}},
    {"StopAtOnceStillSearchesEveryRootMove",
     {"position fen 2r3k1/5ppp/8/8/1q6/8/5PPP/1R1Q2K1 w - - 0 1", "go infinite", "stop",
      "await bestmove"},
     {"info depth 1", "bestmove b1b4"}},
    {"RefusedFenIsNotSearched",
     {"position startpos moves e2e4", "position fen 8/8/8/8/8/8/8/8 w - - 0 1", "go depth 3",
      "go perft 2", "flip", "eval", "position startpos", "go depth 1", "await bestmove",
      "await bestmove"},
     {"info string Invalid position: ",
      "info string No position to search: the last one given was invalid\nbestmove (none)",
      "info string No position to count: the last one given was invalid",
      "info string No position to flip", "info string No position to evaluate", "bestmove "},
     {"Nodes searched", "bestmove (none)\nbestmove (none)"}},
    // A FEN without its side-to-move field is not taken for Black's move.
    {"MissingSideToMoveIsRefused",
     {"position startpos moves e2e4",
      "position fen rnb1k1nr/ppppqpbp/6p1/4p2P/P7/7R/1PPPPPP1/RNBQKBN1  Qkq - 0 1", "d",
      "go movetime 300", "await bestmove"},
     {"info string Invalid position: the side to move (w or b) must follow the pieces",
      "Fen: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
      "info string No position to search: the last one given was invalid\nbestmove (none)"}},
    {"IllegalMoveInListIsNamed",
     {"position startpos moves e2e4 e7e5 xx g1f3", "d"},
     {"info string Illegal move xx: it and the moves after it are ignored",
      "Fen: rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"}},

    // A command from the command line that fails makes the exit status 1.
    {"CommandLineBenchWithoutFile",
     {},
     {"Unable to open file missing.fen"},
     {},
     1,
     {"bench", "16", "1", "13", "missing.fen"}},
    {"CommandLineBenchDepthZero", {}, {"Invalid bench limit 0"}, {}, 1, {"bench", "16", "1", "0"}},
    {"CommandLineUnknownCommand", {}, {"Unknown command: frobnicate"}, {}, 1, {"frobnicate"}},
    {"CommandLineRefusedValue",
     {},
     {"Invalid value for option Hash"},
     {},
     1,
     {"setoption", "name", "Hash", "value", "nan"}},
    {"CommandLinePerft", {}, {"Nodes searched: 400"}, {}, 0, {"go", "perft", "2"}},
    {"CommandLineWordsRunOnceWithoutReadingInput",
     {"isready"},
     {"Nodes searched: 8902"},
     {"readyok"},
     0,
     {"go", "perft", "3"}},
    {"CommandLineBenchReportsTotals",
     {},
     {"Position: 47/47", "Nodes searched  : ", "Nodes/second    : "},
     {},
     0,
     {"bench", "16", "1", "4"}},
    {"CommandLineBenchOfEvaluations",
     {},
     {"Nodes searched  : 0\n"},
     {},
     0,
     {"bench", "16", "1", "5", "current", "eval"}},

    // The program's start and end: the identity line, end of input as "quit".
    {"IdentityLineThenEndOfInputActsAsQuit", {"isready"}, {"Trelwick ", " by ", "\nreadyok\n"}},
    {"EndOfInputFinishesACount", {"go perft 4"}, {"Nodes searched: 197281"}},
    {"EndOfInputFinishesABenchmark", {"bench 16 1 2"}, {"Nodes searched  : "}},
    {"EndOfInputStopsASearch", {"go infinite"}, {"bestmove "}},
    {.name = "DebugLogTeesBothDirections",
     .script = {"setoption name Debug Log File value $TMP/log", "isready",
                "setoption name Debug Log File value $TMP/second", "foo", "quit"},
     .expect = {"readyok", "Unknown command: foo"},
     .log = {">> isready\n<< readyok\n>> setoption name Debug Log File value $TMP/second\n"
             ">> foo\n<< Unknown command: foo\n>> quit\n"}},

    // A network that did not load ends the engine at the next search, "eval"
    // or benchmark search, at once: the input stays open, and the command
    // behind it is not answered.
    {.name = "EmptyNetworkEndsTheNextSearch",
     .script = {"setoption name EvalFile value $TMP/empty.nnue", "position startpos", "go depth 5",
                "isready", "wait 30000"},
     .expect = {NETWORK_NOT_LOADED("$TMP/empty.nnue")},
     .absent = {"readyok", "bestmove"},
     .status = 1,
     .prepare = odd_files,
     .deadline_ms = 20000,
     .check = ends_with_the_end_line},
    {.name = "TruncatedNetworkEndsEval",
     .script = {"setoption name EvalFile value $TMP/truncated.nnue", "eval", "isready",
                "wait 30000"},
     .expect = {NETWORK_NOT_LOADED("$TMP/truncated.nnue")},
     .absent = {"readyok", "Final evaluation"},
     .status = 1,
     .prepare = odd_files,
     .deadline_ms = 20000,
     .check = ends_with_the_end_line},
    {.name = "MissingNetworkEndsABenchmark",
     .script = {"setoption name EvalFile value missing.nnue", "bench 16 1 2 default depth NNUE",
                "isready", "wait 30000"},
     // Its progress, on standard error, may be read inside the lines.
     .expect = {NETWORK_END_LINE},
     // "isready" is answered while the benchmark sets up, or never.
     .absent = {"Position: 2/47", "Nodes searched", "terminated now.\nreadyok"},
     .status = 1,
     .deadline_ms = 20000},
    {.name = "MissingNetworkEndsACommandLineBenchmark",
     .script = {"wait 30000"},
     .expect = {NETWORK_END_LINE},
     .absent = {"Nodes searched"},
     .status = 1,
     .args = {"bench", "16", "1", "2", "$TMP/positions.fen", "depth", "NNUE"},
     .prepare =
         [](const std::string& tmp) {
           std::ofstream(tmp + "/positions.fen") << "setoption name EvalFile value missing.nnue\n"
                                                 << StartFen << "\n";
         },
     .deadline_ms = 20000},

    // Input bytes as they come: NUL is no line end, a lone CR is white space
    // (and CR LF a line end with it), invalid UTF-8 is echoed as it was, and a
    // last line without its line feed still counts.
    {.name = "NulIsPartOfTheLine",
     .script = {"position startpos", "go\0 depth 3"s, "isready\0"s,
                "setoption name Hash\0 value 8"s, THEN_READY},
     .expect = {"Unknown command: go\0 depth 3\n"s, "Unknown command: isready\0\n"s,
                "No such option: Hash\0\nreadyok\n"s},
     .absent = {"bestmove"}},
    {.name = "CarriageReturnIsWhiteSpace",
     .script = {"isready\risready", "isready\r", "\rfoo\r", "uci\r\r", "await uciok"},
     .expect = {"readyok\nreadyok\nUnknown command: \rfoo\r\nid name ", "\nuciok\n"},
     .absent = {"readyok\nreadyok\nreadyok"}},
    {.name = "InvalidUtf8IsEchoedAsItCame",
     .script = {"foo\xff\xfe bar", "setoption name \xc3( value 1", "\xef\xbb\xbfisready",
                THEN_READY},
     .expect = {"Unknown command: foo\xff\xfe bar\n", "No such option: \xc3(\n",
                "Unknown command: \xef\xbb\xbfisready\nreadyok\n"}},
    {.name = "LastLineWithoutItsLineFeed",
     .script = {"isready", "await readyok", "partial go perft 2"},
     .expect = {"readyok\n", "Nodes searched: 400\n"}},
    // A GUI that went away: the engine ends by SIGPIPE at its first reply,
    // with nothing on standard error, and without waiting for input.
    {.name = "ClosedOutputEndsTheEngineQuietly",
     .script = {"uci", "isready", "wait 30000"},
     .expect = {},
     .status = -1,
     .deadline_ms = 20000,
     .check = [](const std::string& err) { EXPECT_EQ(err, ""); },
     .signal = SIGPIPE,
     .close_output = true},

    // A FIFO, a device or a directory is no file for a file option: refused
    // at once with the option's usual line (a FIFO would block the opening
    // until a writer came).
    {.name = "FileOptionsRefuseOtherThanRegularFiles",
     .script = {"setoption name EvalFile value $TMP/fifo", "setoption name EvalFile value $TMP",
                "setoption name EvalFile value /dev/stdin",
                "setoption name Debug Log File value $TMP/fifo", "bench 16 1 1 $TMP/fifo",
                "await Unable to open file", "bench 16 1 1 /dev/stdin",
                "await Unable to open file /dev/stdin", "setoption name SyzygyPath value $TMP/tb",
                THEN_READY},
     .expect = {"the network file $TMP/fifo was not loaded", "the network file $TMP was not loaded",
                "the network file /dev/stdin was not loaded",
                "info string Unable to open debug log file $TMP/fifo\n",
                "Unable to open file $TMP/fifo\n", "Unable to open file /dev/stdin\n",
                "info string Tablebase file $TMP/tb/KRvK.rtbw is not a regular file, treated as "
                "missing\ninfo string Found 0 tablebases\nreadyok\n"},
     .prepare = odd_files,
     .deadline_ms = 20000},

    // The network: one that cannot be used is named when set, and ends the
    // engine at the next search; one under another name loads from disk.
    {"MissingNetworkStopsTheNextSearch",
     {"setoption name EvalFile value missing.nnue", "isready", "go depth 1"},
     {"readyok\n" MISSING_NETWORK_LINES NETWORK_END_LINE},
     {"bestmove"},
     1},
    {"NetworkThatFailsToLoadIsReportedWhenSet",
     {"setoption name EvalFile value missing.nnue", "isready",
      "setoption name Use NNUE value false", "setoption name Use NNUE value true", "isready",
      "setoption name EvalFile value vi-62va826v1e6z.nnue", "isready", "go depth 1",
      "await bestmove"},
     // Once for each setting that leaves the network unusable, none for the others.
     {"\n" MISSING_NETWORK_LINES "readyok\n" MISSING_NETWORK_LINES "readyok\nreadyok\n",
      "\nbestmove "},
     {"terminated"}},
    {"NetworkCopyUnderAnotherNameLoadsFromDisk",
     {"setoption name EvalFile value $NET", "go depth 1", "await bestmove"},
     {"info string NNUE evaluation using $NET enabled", "bestmove"}},
    {.name = "NetworkWithOneByteMoreIsRefused",
     .script = {"setoption name EvalFile value $NET", "go depth 1"},
     .expect = {"the network file $NET was not loaded successfully."},
     .status = 1,
     .prepare =
         [](const std::string& tmp) {
           std::ofstream(tmp + "/copy.nnue", std::ios::binary | std::ios::app) << 'x';
         }},
    {"ClassicalEvaluationNeedsNoNetwork",
     {"setoption name Use NNUE value false", "setoption name EvalFile value nope", "go depth 1",
      "await bestmove"},
     {"info string classical evaluation enabled", "bestmove"}},
    // A relative network name is looked for beside the real executable, also
    // when the engine is started through a link elsewhere, by its path or
    // through PATH, from yet another working directory.
    {.name = "RelativeNetworkBesideTheExecutableThroughALink",
     .script = {"setoption name EvalFile value beside.nnue", "go depth 1", "await bestmove"},
     .expect = {"info string NNUE evaluation using beside.nnue enabled", "bestmove"},
     .prepare = [](const std::string& tmp) { engine_behind_a_link(tmp, true); },
     .program = "$TMP/link/trelwick",
     .directory = "$TMP/work"},
    {.name = "RelativeNetworkBesideTheExecutableThroughPath",
     .script = {"setoption name EvalFile value beside.nnue", "go depth 1", "await bestmove"},
     .expect = {"info string NNUE evaluation using beside.nnue enabled", "bestmove"},
     .env = {"PATH=$TMP/link:$PATH"},
     .prepare = [](const std::string& tmp) { engine_behind_a_link(tmp, true); },
     .program = "trelwick",
     .directory = "$TMP/work"},
    {.name = "RelativeNetworkNotBesideTheLink",
     .script = {"setoption name EvalFile value beside.nnue", "go depth 1"},
     .expect = {"the network file beside.nnue was not loaded successfully."},
     .status = 1,
     .prepare = [](const std::string& tmp) { engine_behind_a_link(tmp, false); },
     .program = "$TMP/link/trelwick",
     .directory = "$TMP/work"},

    // searchmoves: the list ends at the next parameter (the clock still ends
    // the search), other words are named, and no legal move is said.
    {.name = "SearchmovesThenTheClock",
     .script = {"position startpos", "go searchmoves e2e4 xx e2e5 wtime 300 btime 300",
                "await bestmove"},
     .expect = {"info string Ignored searchmoves word xx: not a legal move",
                "info string Ignored searchmoves word e2e5: not a legal move", "bestmove e2e4"},
     .deadline_ms = 20000},
    {"SearchmovesWithoutALegalMove",
     {"position startpos", "go searchmoves e7e5 a1a8 depth 3", "await bestmove"},
     {"info string Ignored searchmoves word e7e5: not a legal move",
      "info string Ignored searchmoves word a1a8: not a legal move",
      "info string No legal move among the searchmoves: nothing to search", "bestmove (none)"}},

    // The system refuses a thread, or the memory of a worker: one line, and
    // the pool keeps the number of workers it had, which search as before.
    {.name = "RefusedThreadKeepsThePool",
     .script = {"setoption name Threads value 8", THEN_READY, "position startpos", "go depth 8",
                "await bestmove", "setoption name Threads value 3", THEN_READY, "go depth 8",
                "await bestmove", "setoption name Threads value 4", THEN_READY},
     .expect = {"info string Could not start 8 search threads (the system refused search thread "
                "4); keeping 1\nreadyok",
                "bestmove", "readyok", "bestmove",
                "info string Could not start 4 search threads (the system refused search thread "
                "4); keeping 3\nreadyok"},
     .absent = {"Could not start 3"},
     // Three search threads and the one that reads input.
     .env = {"LD_PRELOAD=$FAIL_POINTS", "TRELWICK_MAX_THREADS=4"}},
    // The move to ponder on is a legal reply; a mate leaves none.
    {.name = "PonderMoveIsALegalReply",
     .script = {"position startpos moves e2e4 c7c5", "go depth 8", "await bestmove", "d"},
     .expect = {"bestmove ", "Fen: "},
     .check = ponder_move_is_a_legal_reply},
    {"NoPonderMoveAfterAMate",
     {"position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "go depth 6", "await bestmove"},
     {"bestmove d1d8\n"}},
    {.name = "SkillLevelPlaysOtherMoves",
     .script = {"position startpos moves e2e4 d7d5", "go depth 4", "await bestmove",
                "setoption name Skill Level value 0", SKILL_SEARCHES, SKILL_SEARCHES},
     .expect = {"bestmove"},
     .check = skill_plays_other_moves},
    {.name = "TablebaseProbesInTheSearchChangeTheScore",
     // A new game, so that the first search's table entries do not answer for the second.
     .script = {"position fen 4k3/8/8/3n4/8/8/8/1QR1K3 w - - 0 1", "go depth 8", "await bestmove",
                "setoption name SyzygyPath value $TB", "ucinewgame",
                "position fen 4k3/8/8/3n4/8/8/8/1QR1K3 w - - 0 1", "go depth 8", "await bestmove"},
     .expect = {"bestmove", "info string Found ", "bestmove"},
     .needs_tablebases = true,
     .check = tablebases_change_the_score},
    {.name = "NoSearchThreadAtAllEndsTheStart",
     .script = {"isready"},
     .expect = {"info string cannot start a search thread: the system refused search thread 1"},
     .absent = {"readyok"},
     .status = 1,
     .env = {"LD_PRELOAD=$FAIL_POINTS", "TRELWICK_MAX_THREADS=0"}},
    {.name = "NoMemoryForAWorkerKeepsThePool",
     .script = {"setoption name Threads value 8", THEN_READY, "position startpos", "go depth 8",
                "await bestmove"},
     .expect = {"info string Could not start 8 search threads (no memory for search thread "
                "3); keeping 1\nreadyok",
                "bestmove"},
     .env = {"LD_PRELOAD=$FAIL_POINTS", "TRELWICK_MAX_LARGE_CALLOCS=3"}},
};

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class EngineSession : public ::testing::TestWithParam<Case> {};

TEST_P(EngineSession, Behaves) {
  const Case& c = GetParam();
  const std::string tmp =
      ::testing::TempDir() + "trelwick_" + c.name + "_" + std::to_string(getpid());
  std::filesystem::remove_all(tmp);
  std::filesystem::create_directories(tmp);
  const std::string net = tmp + "/copy.nnue";
  std::filesystem::copy_file(std::string(TRELWICK_SOURCE_DIR) + "/networks/vi-62va826v1e6z.nnue",
                             net, std::filesystem::copy_options::overwrite_existing);
  const std::string tb = small_syzygy_dir();
  const char* path = std::getenv("PATH");
  const std::vector<std::pair<std::string, std::string>> placeholders = {
      {"$NET", net},
      {"$TB", tb},
      {"$TMP", tmp},
      {"$FAIL_POINTS", TRELWICK_FAIL_POINTS_PATH},
      {"$PATH", path ? path : ""}};
  auto fill = [&](std::string text) {
    for (const auto& [from, to] : placeholders) text = replace_all(text, from, to);
    return text;
  };
  if (c.needs_tablebases && !std::filesystem::exists(tb)) GTEST_SKIP() << "no tablebases at " << tb;
  if (c.prepare) c.prepare(tmp);

  Conversation talk{{}, {}};
  for (const std::string& arg : c.args) talk.args.push_back(fill(arg));
  for (const std::string& line : c.script) talk.script.push_back(fill(line));
  for (const std::string& e : c.env) talk.env.push_back(fill(e));
  if (!c.env.empty()) {
    // The sanitizers' runtimes let a preloaded library come first.
    const char* asan = std::getenv("ASAN_OPTIONS");
    talk.env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                       ":verify_asan_link_order=0");
  }
  if (!c.program.empty()) talk.program = fill(c.program);
  talk.directory = fill(c.directory);
  talk.deadline_ms = c.deadline_ms;
  talk.close_output = c.close_output;

  const Session s = converse(talk);
  EXPECT_FALSE(s.hung) << s.out;
  EXPECT_EQ(s.status, c.status) << s.out;
  EXPECT_EQ(s.signal, c.signal) << s.out;
  EXPECT_EQ(s.out.find("Sanitizer"), std::string::npos) << s.out;
  EXPECT_EQ(s.out.find("runtime error"), std::string::npos) << s.out;
  std::size_t from = 0;
  for (const std::string& text : c.expect) {
    const std::size_t at = s.out.find(fill(text), from);
    ASSERT_NE(at, std::string::npos) << "missing, in order: " << fill(text) << "\n" << s.out;
    from = at + fill(text).size();
  }
  for (const std::string& text : c.absent)
    EXPECT_EQ(s.out.find(fill(text)), std::string::npos) << "present: " << text << "\n" << s.out;
  if (!c.log.empty()) {
    std::ifstream log(tmp + "/log");
    std::stringstream text;
    text << log.rdbuf();
    std::size_t at = 0;
    for (const std::string& expected : c.log) {
      at = text.str().find(fill(expected), at);
      ASSERT_NE(at, std::string::npos) << "missing in the log: " << fill(expected) << "\n"
                                       << text.str();
    }
  }
  if (c.check) c.check(s.out);
  std::filesystem::remove_all(tmp);
}

INSTANTIATE_TEST_SUITE_P(Reproducers, EngineSession, ::testing::ValuesIn(Cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(EngineSessionFlags, HelpVersionAndUnknownFlags) {
  for (const char* help : {"--help", "-h"}) {
    const Session s = converse({}, {help});
    EXPECT_EQ(s.status, 0) << help;
    EXPECT_EQ(s.out.rfind("Usage: trelwick ", 0), 0u) << s.out;
    EXPECT_TRUE(s.err.empty()) << s.err;
  }
  const Session version = converse({}, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("Trelwick ", 0), 0u);
  EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1) << version.out;
  const Session unknown = converse({"isready"}, {"--frobnicate"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err.rfind("Unknown option --frobnicate\n\nUsage: trelwick ", 0), 0u)
      << unknown.err;
  EXPECT_EQ(unknown.out, unknown.err);  // nothing on standard output
}

}  // namespace
