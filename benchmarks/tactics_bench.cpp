// How many positions of the tactical set each evaluation solves in a fixed
// time per position: the network's search and the classical one, one thread,
// Hash 16. A position is solved when the move played is one of its answers.
// Usage: tactics-bench [ms per position, default 1000] [set, default
//   tests/data/tactics.tsv] [-v: list the positions missed]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "shell/command_loop.h"
#include "shell/engine.h"
#include "shell/engine_info.h"
#include "shell/startup.h"

namespace {

struct Problem {
  std::string fen;
  std::vector<std::string> answers;
  std::string note;
};

// Lines of "FEN <tab> answers (space-separated) <tab> note"; '#' starts a
// comment line.
std::vector<Problem> read_set(const std::string& path) {
  std::vector<Problem> set;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Problem p;
    std::string answers;
    if (!std::getline(fields, p.fen, '\t') || !std::getline(fields, answers, '\t')) continue;
    std::getline(fields, p.note);
    std::istringstream words(answers);
    for (std::string w; words >> w;) p.answers.push_back(w);
    set.push_back(p);
  }
  return set;
}

// The move of the last "bestmove" line in the engine's output.
std::string played_move(const std::string& out) {
  const std::size_t at = out.rfind("bestmove ");
  if (at == std::string::npos) return {};
  std::istringstream words(out.substr(at + 9));
  std::string move;
  words >> move;
  return move;
}

}  // namespace

int main(int argc, char** argv) {
  int ms = 1000;
  std::string path = TRELWICK_TACTICS_SET;
  bool verbose = false;
  for (int i = 1, positional = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-v")
      verbose = true;
    else if (positional++ == 0)
      ms = std::max(1, std::atoi(arg.c_str()));
    else
      path = arg;
  }
  const std::vector<Problem> set = read_set(path);
  if (set.empty()) {
    std::fprintf(stderr, "tactics-bench: no positions in %s\n", path.c_str());
    return 1;
  }
  start_up();
  const std::string program_directory = ProgramPaths::of(argv[0]).program_directory;

  std::printf("%zu positions of %s, %d ms each, Threads 1, Hash 16\n", set.size(), path.c_str(),
              ms);
  for (const bool network : {true, false}) {
    // The replies of one search, read once it has ended.
    std::mutex replies_lock;
    std::string replies;
    Engine engine(
        [&](std::string_view text) {
          const std::lock_guard<std::mutex> hold(replies_lock);
          replies.append(text).push_back('\n');
        },
        program_directory);
    if (!engine.start()) {
      std::fprintf(stderr, "tactics-bench: the engine cannot start\n");
      return 1;
    }
    CommandLoop loop(engine);
    loop.execute("setoption name Threads value 1");
    loop.execute("setoption name Hash value 16");
    loop.execute(std::string("setoption name Use NNUE value ") + (network ? "true" : "false"));
    std::vector<std::string> missed;
    int solved = 0;
    for (const Problem& p : set) {
      loop.execute("ucinewgame");
      loop.execute("position fen " + p.fen);
      if (!loop.succeeded()) {  // never search the previous position instead
        missed.push_back(p.fen + "  refused");
        continue;
      }
      {
        const std::lock_guard<std::mutex> hold(replies_lock);
        replies.clear();
      }
      loop.execute("go movetime " + std::to_string(ms));
      loop.wait_until_idle();
      std::string move;
      {
        const std::lock_guard<std::mutex> hold(replies_lock);
        move = played_move(replies);
      }
      bool right = false;
      for (const std::string& a : p.answers) right = right || a == move;
      if (right)
        ++solved;
      else
        missed.push_back(p.fen + "  played " + (move.empty() ? "nothing" : move) + ", wanted " +
                         p.answers[0] + "  " + p.note);
    }
    std::printf("  %-9s %3d of %zu solved\n", network ? "network" : "classical", solved,
                set.size());
    if (verbose)
      for (const std::string& m : missed) std::printf("    missed: %s\n", m.c_str());
    std::fflush(stdout);
  }
  return 0;
}
