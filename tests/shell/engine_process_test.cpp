// The engine as a program: command-line words, end of input, the debug log.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_support.h"

namespace {

// Runs the engine as a child process and judges it by its exit status and the text it prints.
// run_engine takes the command-line words and the whole standard input, so the input ends right
// after the last line given. run_command takes a shell command instead, for the test that starts
// the engine through a link. Tests that need files put them in the temporary directory under names
// with the process id, so that test processes running side by side do not collide, and remove them
// at the end.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  // A file that cannot be opened yields an empty string, so a missing log shows up as a failed
  // comparison.
  s << in.rdbuf();
  return s.str();
}

TEST(EngineProcess, IdentityLineThenEndOfInputActsAsQuit) {
  // No "quit" is sent: status 0 after the reply shows that the end of the input alone ends the
  // engine normally.
  EngineRun r = run_engine("", "isready\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Trelwick ", 0), 0u);
  EXPECT_NE(r.out.find(" by "), std::string::npos);
  EXPECT_NE(r.out.find("\nreadyok\n"), std::string::npos);
}

TEST(EngineProcess, CommandLineWordsRunOnceWithoutReadingInput) {
  // The "isready" waiting on standard input must stay unanswered, because words on the command
  // line are run instead of reading input. 8902 is the number of move sequences of length three
  // from the start position.
  EngineRun r = run_engine("go perft 3", "isready\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Nodes searched: 8902"), std::string::npos);
  EXPECT_EQ(r.out.find("readyok"), std::string::npos);
}

TEST(EngineProcess, EndOfInputFinishesACountOrABenchmarkButStopsASearch) {
  EngineRun count = run_engine("", "go perft 4\n");
  EXPECT_NE(count.out.find("Nodes searched: 197281"), std::string::npos) << count.out;
  EngineRun bench = run_engine("", "bench 16 1 2\n");
  EXPECT_NE(bench.out.find("Nodes searched  : "), std::string::npos) << bench.out;
  // An infinite search has no end of its own, so the end of the input has to stop it, and its
  // bestmove must still come out. The count and the benchmark above end by themselves and are left
  // to finish.
  EngineRun search = run_engine("", "go infinite\n");
  EXPECT_EQ(search.status, 0);
  EXPECT_NE(search.out.find("bestmove "), std::string::npos) << search.out;
}

TEST(EngineProcess, DebugLogTeesBothDirections) {
  const std::string log = ::testing::TempDir() + "/trelwick_log_" + std::to_string(getpid());
  const std::string other = log + "_second";
  // Two log files are named one after the other, to show that the second name is not taken up
  // while the first log is open.
  EngineRun r = run_engine("", "setoption name Debug Log File value " + log +
                                   "\nisready\nsetoption name Debug Log File value " + other +
                                   "\nfoo\nquit\n");
  EXPECT_EQ(r.status, 0);
  // The log starts after the command that opened it, so that line is not in it. Input is marked
  // ">>" and output "<<". The command naming the second file is itself recorded here, and so is
  // everything after it.
  EXPECT_EQ(read_file(log), ">> isready\n<< readyok\n>> setoption name Debug Log File value " +
                                other + "\n>> foo\n<< Unknown command: foo\n>> quit\n");
  EXPECT_FALSE(std::filesystem::exists(other));
  std::filesystem::remove(log);
}

TEST(EngineProcess, UnopenableDebugLogIsReportedAndStaysOff) {
  EngineRun r =
      run_engine("", "setoption name Debug Log File value /nonexistent/dir/log\nisready\n");
  EXPECT_EQ(r.status, 0);
  // "readyok" directly after the message shows that the engine went on after the failure.
  EXPECT_NE(r.out.find("info string Unable to open debug log file /nonexistent/dir/log\nreadyok"),
            std::string::npos)
      << r.out;
}

// The lines for a network named "missing.nnue" that cannot be used, which the
// next search follows with "The engine will be terminated now.".
const std::string MissingNetworkLines =
    "info string ERROR: If the UCI option \"Use NNUE\" is set to true, network evaluation "
    "parameters compatible with the engine must be available.\n"
    "info string ERROR: The option is set to true, but the network file missing.nnue was not "
    "loaded successfully.\n"
    "info string ERROR: The UCI option EvalFile might need to specify the full path, including "
    "the directory name, to the network file.\n"
    "info string ERROR: The default net can be downloaded from: networks/vi-62va826v1e6z.nnue of "
    "the Trelwick source tree (see docs/network.md).\n";

TEST(EngineProcess, MissingNetworkStopsTheNextSearch) {
  EngineRun r = run_engine("", "setoption name EvalFile value missing.nnue\nisready\ngo depth 1\n");
  EXPECT_EQ(r.status, 1);
  // The same lines are already printed when the option is set, before "readyok". Looking for them
  // after "readyok" makes sure that they are repeated by the search, with the termination line
  // added.
  EXPECT_NE(r.out.find("readyok\n" + MissingNetworkLines +
                       "info string ERROR: The engine will be terminated now.\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("bestmove"), std::string::npos);
}

// A GUI sees at once that the file it named cannot be used, and can name
// another before searching.
TEST(EngineProcess, NetworkThatFailsToLoadIsReportedWhenSet) {
  // The answers in turn: the missing file is reported, then "readyok"; switching the network off
  // is silent and switching it on reports the file again, then "readyok"; the default file is
  // accepted silently, then "readyok". The search at the end therefore works.
  EngineRun r = run_engine("",
                           "setoption name EvalFile value missing.nnue\nisready\n"
                           "setoption name Use NNUE value false\n"
                           "setoption name Use NNUE value true\nisready\n"
                           "setoption name EvalFile value vi-62va826v1e6z.nnue\nisready\n"
                           "go depth 1\n");
  EXPECT_EQ(r.status, 0);
  // Once for each setting that leaves the network unusable, none for the others.
  EXPECT_NE(r.out.find("\n" + MissingNetworkLines + "readyok\n" + MissingNetworkLines +
                       "readyok\nreadyok\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("terminated"), std::string::npos);
  EXPECT_NE(r.out.find("\nbestmove "), std::string::npos);
}

TEST(EngineProcess, NetworkCopyUnderAnotherNameLoadsFromDisk) {
  // A copy of the default network file of the repository.
  const std::string copy =
      ::testing::TempDir() + "/trelwick_copy_" + std::to_string(getpid()) + ".nnue";
  // Overwriting is allowed because an earlier run that broke off may have left a copy under the
  // same process id.
  std::filesystem::copy_file(std::string(TRELWICK_SOURCE_DIR) + "/networks/vi-62va826v1e6z.nnue",
                             copy, std::filesystem::copy_options::overwrite_existing);
  EngineRun ok = run_engine("", "setoption name EvalFile value " + copy + "\ngo depth 1\n");
  EXPECT_EQ(ok.status, 0);
  EXPECT_NE(ok.out.find("info string NNUE evaluation using " + copy + " enabled"),
            std::string::npos);
  // One byte more and it no longer loads.
  std::ofstream(copy, std::ios::binary | std::ios::app) << 'x';
  // The stream that appended the byte was a temporary, closed at the end of its statement, so the
  // engine sees the longer file.
  EngineRun bad = run_engine("", "setoption name EvalFile value " + copy + "\ngo depth 1\n");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("the network file " + copy + " was not loaded successfully."),
            std::string::npos);
  std::filesystem::remove(copy);
  // Without the network nothing is needed.
  EngineRun classical = run_engine(
      "", "setoption name Use NNUE value false\nsetoption name EvalFile value nope\ngo depth 1\n");
  // The name "nope" cannot be loaded either, but with "Use NNUE" off that ends neither the setting
  // nor the search.
  EXPECT_EQ(classical.status, 0);
  EXPECT_NE(classical.out.find("info string classical evaluation enabled"), std::string::npos);
}

// A relative network name is looked for beside the real executable, also
// when the engine is started through a symbolic link elsewhere, by its path
// or through PATH, from yet another working directory.
TEST(EngineProcess, RelativeNetworkIsFoundBesideTheRealExecutable) {
  namespace fs = std::filesystem;
  const fs::path root =
      fs::path(::testing::TempDir()) / ("trelwick_paths_" + std::to_string(getpid()));
  // Leftovers have to go first: copy_file and create_symlink below throw when their target already
  // exists.
  fs::remove_all(root);
  for (const char* sub : {"real", "link", "work"}) fs::create_directories(root / sub);
  fs::copy_file(TRELWICK_ENGINE_PATH, root / "real" / "trelwick");
  fs::copy_file(std::string(TRELWICK_SOURCE_DIR) + "/networks/vi-62va826v1e6z.nnue",
                root / "real" / "beside.nnue");
  fs::create_symlink(root / "real" / "trelwick", root / "link" / "trelwick");
  const std::string input = "setoption name EvalFile value beside.nnue\ngo depth 1\n";
  // The directory is quoted for the shell in case it contains blanks, and "&&" keeps the engine
  // from starting in the wrong directory if the change fails.
  const std::string work = "cd '" + (root / "work").string() + "' && ";
  const std::string link_dir = (root / "link").string();

  // The first form starts the link by its full path. The second puts the link's directory at the
  // front of PATH and gives only the name, so the engine is not told where it lies.
  for (const std::string& start :
       {"'" + link_dir + "/trelwick'", "PATH='" + link_dir + ":'\"$PATH\" trelwick"}) {
    SCOPED_TRACE(start);
    EngineRun r = run_command(work + start, input);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("info string NNUE evaluation using beside.nnue enabled"),
              std::string::npos);
  }
  // Not in the working directory, not beside the link: only beside the real file.
  fs::remove(root / "real" / "beside.nnue");
  // The same start and input as before with only the network file gone, so the status of 1 shows
  // that the earlier runs loaded the file from the "real" directory.
  EngineRun missing = run_command(work + "'" + link_dir + "/trelwick'", input);
  EXPECT_EQ(missing.status, 1);
  fs::remove_all(root);
}

TEST(EngineProcess, FailedCommandsOnTheCommandLineEndWithStatusOne) {
  // The fourth word is taken as a file of positions. It cannot be opened, and as the command came
  // from the command line the failure becomes the exit status.
  EngineRun bench = run_engine("bench 16 1 1 /nonexistent/positions.txt", "");
  EXPECT_EQ(bench.status, 1);
  EXPECT_NE(bench.out.find("Unable to open file /nonexistent/positions.txt"), std::string::npos);
}

TEST(EngineProcess, BenchOnTheCommandLineReportsTotals) {
  EngineRun r = run_engine("bench 16 1 4", "");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Position: 47/47"), std::string::npos);
  EXPECT_NE(r.out.find("Nodes searched  : "), std::string::npos);
  EXPECT_NE(r.out.find("Nodes/second    : "), std::string::npos);
  // With "eval" each position is evaluated and not searched, so the benchmark still prints its
  // totals but counts no nodes.
  EngineRun eval = run_engine("bench 16 1 5 current eval", "");
  EXPECT_NE(eval.out.find("Nodes searched  : 0\n"), std::string::npos);
}

}  // namespace
