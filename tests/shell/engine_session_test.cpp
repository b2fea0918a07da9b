// The engine as a child process in a timed conversation: commands that arrive
// while a search or benchmark runs, refused values, go arithmetic, and the
// moves it answers. Run by every build, the sanitizer builds included, where a
// race, an overflow or a bad access turns into a failed exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/clock.h"
#include "test_support.h"

namespace {

struct Session {
  std::string out;  // standard output and standard error, in the order they came
  std::string err;  // standard error alone
  int status = -1;  // exit status; -1 when the engine died of a signal
  bool hung = false;
};

// Sends the script's lines one by one, except:
//   "wait N"      pauses N ms;
//   "await TEXT"  pauses until TEXT appears in the output after what the last
//                 await matched (so two "await bestmove" wait for two moves).
// After the last line standard input is closed, which acts as "quit". An
// engine still running `deadline_ms` after the start is killed as hung.
Session converse(const std::vector<std::string>& script, const std::vector<std::string>& args = {},
                 std::int64_t deadline_ms = 60000) {
  // TRELWICK_TEST_ENGINE runs the conversations with another build of the
  // engine, such as the WebAssembly one's command-line wrapper.
  const char* other = std::getenv("TRELWICK_TEST_ENGINE");
  std::vector<std::string> words = {other && *other ? other : TRELWICK_ENGINE_PATH};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  signal(SIGPIPE, SIG_IGN);  // an engine that died must fail the case, not end the tests

  Session s;
  std::size_t step = 0, matched = 0;
  std::int64_t resume_at = 0;
  const std::int64_t deadline = now_ms() + deadline_ms;
  int input = in[1];
  pollfd streams[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  while (streams[0].fd >= 0 || streams[1].fd >= 0) {
    while (input >= 0 && step < script.size() && now_ms() >= resume_at) {
      const std::string& line = script[step];
      if (line.rfind("wait ", 0) == 0) {
        resume_at = now_ms() + std::stoll(line.substr(5));
      } else if (line.rfind("await ", 0) == 0) {
        const std::size_t at = s.out.find(line.substr(6), matched);
        if (at == std::string::npos) break;
        matched = at + line.size() - 6;
      } else {
        const std::string text = line + "\n";
        if (write(input, text.data(), text.size()) < 0) step = script.size() - 1;
      }
      ++step;
    }
    if (input >= 0 && step == script.size()) {
      close(input);
      input = -1;
    }
    if (now_ms() > deadline && !s.hung) {
      kill(pid, SIGKILL);
      s.hung = true;
    }
    poll(streams, 2, 5);
    for (int i = 0; i < 2; ++i) {
      if (streams[i].fd < 0 || !(streams[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      const ssize_t n = read(streams[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(streams[i].fd);
        streams[i].fd = -1;  // poll skips negative descriptors
        continue;
      }
      s.out.append(buffer, static_cast<std::size_t>(n));
      if (i == 1) s.err.append(buffer, static_cast<std::size_t>(n));
    }
  }
  if (input >= 0) close(input);
  int status = 0;
  waitpid(pid, &status, 0);
  s.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return s;
}

struct Case {
  const char* name;
  std::vector<std::string> script;
  std::vector<std::string> expect;  // in this order in the output
  std::vector<std::string> absent = {};
  int status = 0;
  std::vector<std::string> args = {};
};

// A search that is certainly running, and the lines that end one.
#define SEARCHING "position startpos", "go infinite", "await info depth 3"
#define THEN_READY "isready", "await readyok"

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
    {"SyzygyPathDuringSearch",
     {"setoption name SyzygyPath value $TB", "position fen 8/8/4k3/8/2KR1r2/8/3P4/8 w - - 0 1",
      "go infinite", "await info depth 6", "setoption name SyzygyPath value <empty>",
      "setoption name SyzygyPath value $TB", "go depth 6", "await bestmove", "await bestmove"},
     {"info string Found ", "bestmove", "info string Found ", "bestmove"}},
    {"DebugLogDuringSearch",
     {SEARCHING, "setoption name Debug Log File value $TMP/log", "go infinite", "wait 100",
      THEN_READY, "stop", "await bestmove"},
     {"bestmove", "readyok", "bestmove"}},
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
  std::filesystem::create_directories(tmp);
  const std::string net = tmp + "/copy.nnue";
  std::filesystem::copy_file(std::string(TRELWICK_SOURCE_DIR) + "/networks/vi-62va826v1e6z.nnue",
                             net, std::filesystem::copy_options::overwrite_existing);
  const std::string tb = small_syzygy_dir();
  auto fill = [&](const std::string& text) {
    return replace_all(replace_all(replace_all(text, "$NET", net), "$TB", tb), "$TMP", tmp);
  };
  std::vector<std::string> script;
  for (const std::string& line : c.script) script.push_back(fill(line));
  if (fill(std::string(c.name)).find("Syzygy") != std::string::npos && !std::filesystem::exists(tb))
    GTEST_SKIP() << "no tablebases at " << tb;

  const Session s = converse(script, c.args);
  EXPECT_FALSE(s.hung) << s.out;
  EXPECT_EQ(s.status, c.status) << s.out;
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
  if (std::string(c.name) == "DebugLogDuringSearch") {
    std::ifstream log(tmp + "/log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find(">> stop\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("<< bestmove "), std::string::npos) << text.str();
  }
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
