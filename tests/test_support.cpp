#include "test_support.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "base/clock.h"
#include "board/movegen.h"
#include "evaluation/network_choice.h"

std::string test_data_path(const std::string& relative) {
  return std::string(TRELWICK_SOURCE_DIR) + "/tests/data/" + relative;
}

std::string small_syzygy_dir() { return test_data_path("syzygy"); }

namespace {

std::string five_piece_candidate() {
  const char* named = std::getenv("TRELWICK_SYZYGY_5");
  if (named && *named) return named;
  return std::string(TRELWICK_SHARED_DIR) + "/data/syzygy";
}

}  // namespace

std::string five_piece_syzygy_dir(const std::string& file) {
  const std::string dir = five_piece_candidate();
  std::error_code error;
  return std::filesystem::is_regular_file(dir + "/" + file, error) ? dir : "";
}

std::string five_piece_missing(const std::string& file) {
  return "needs the 5-piece Syzygy file " + file + ", not found in " + five_piece_candidate() +
         " (set TRELWICK_SYZYGY_5 to the directory holding the 5-piece tables)";
}

std::string signature_fen(const std::string& signature) {
  std::string white, black;
  bool second = false;
  for (char c : signature) {
    if (c == 'v')
      second = true;
    else if (second)
      black += static_cast<char>(std::tolower(c));
    else
      white += c;
  }
  auto rank = [](const std::string& pieces) {
    return pieces + (pieces.size() < 8 ? std::to_string(8 - pieces.size()) : "");
  };
  return "8/" + rank(black) + "/8/8/8/8/" + rank(white) + "/8 w - - 0 1";
}

int walk_random_games(const std::vector<std::pair<const char*, bool>>& starts, int games, int plies,
                      unsigned seed, const std::function<bool(const Board&)>& visit) {
  std::mt19937 rng(seed);
  int visits = 0;
  for (const auto& [fen, chess960] : starts)
    for (int game = 0; game < games; ++game) {
      TestBoard b(fen, chess960);
      std::vector<std::unique_ptr<BoardState>> nulls;
      for (int ply = 0; ply < plies; ++ply) {
        LegalMoveList moves(b.board);
        if (!moves.size()) break;
        if (!b.board.in_check() && rng() % 10 == 0) {
          nulls.push_back(std::make_unique<BoardState>());
          b.board.play_null(*nulls.back());
        } else {
          std::vector<Move> special;
          for (const ScoredMove& sm : moves)
            if (move_kind(sm.move) != NormalMove || !b.board.empty(move_to(sm.move)))
              special.push_back(sm.move);
          const Move m = !special.empty() && rng() % 2 ? special[rng() % special.size()]
                                                       : moves.begin()[rng() % moves.size()].move;
          b.board.play_move(m, *b.states->push());
        }
        if (rng() % 3) continue;
        ++visits;
        if (!visit(b.board)) return visits;
      }
    }
  return visits;
}

std::unique_ptr<const Eval::NNUE::Network> network_from_bytes(const std::string& bytes) {
  std::istringstream in(bytes);
  return Eval::NNUE::Network::read(in);
}

NetworkInUse::NetworkInUse(std::unique_ptr<const Eval::NNUE::Network> network) {
  Eval::install_network(std::move(network), "test network");
  Eval::use_network(true);
}

NetworkInUse::~NetworkInUse() {
  Eval::use_network(false);
  Eval::choose_network(Eval::NNUE::DefaultNetworkName);
}

std::string engine_program() {
  const char* other = std::getenv("TRELWICK_TEST_ENGINE");
  return other && *other ? other : TRELWICK_ENGINE_PATH;
}

namespace {

// The file a program name stands for, as a shell would find it.
std::string program_file(const std::string& program, const std::vector<std::string>& env) {
  if (program.find('/') != std::string::npos) return program;
  const char* inherited = std::getenv("PATH");
  std::string path = inherited ? inherited : "";
  for (const std::string& e : env)
    if (e.rfind("PATH=", 0) == 0) path = e.substr(5);
  std::istringstream dirs(path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string file = (dir.empty() ? "." : dir) + "/" + program;
    if (access(file.c_str(), X_OK) == 0) return file;
  }
  return program;
}

}  // namespace

Session converse(const std::vector<std::string>& script, const std::vector<std::string>& args,
                 std::int64_t deadline_ms) {
  Conversation c{script, args};
  c.deadline_ms = deadline_ms;
  return converse(c);
}

Session converse(const Conversation& c) {
  // Everything the child needs is built before the fork: the tests run
  // engine threads, so the child may not allocate.
  std::vector<std::string> words = {c.program};
  words.insert(words.end(), c.args.begin(), c.args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& added : c.env) replaced |= added.rfind(name + "=", 0) == 0;
    if (!replaced) env_text.push_back(entry);
  }
  env_text.insert(env_text.end(), c.env.begin(), c.env.end());
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string file = program_file(c.program, c.env);

  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (!c.directory.empty() && chdir(c.directory.c_str()) != 0) _exit(126);
    // As a GUI starts it, not with the tests' own SIGPIPE disposition (below).
    signal(SIGPIPE, SIG_DFL);
    execve(file.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  signal(SIGPIPE, SIG_IGN);  // an engine that died must fail the case, not end the tests

  Session s;
  std::size_t step = 0, matched = 0;
  std::int64_t resume_at = 0;
  const std::int64_t deadline = now_ms() + c.deadline_ms;
  const std::vector<std::string>& script = c.script;
  int input = in[1];
  pollfd streams[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  if (c.close_output) {
    close(out[0]);
    streams[0].fd = -1;
  }
  while (streams[0].fd >= 0 || streams[1].fd >= 0) {
    while (input >= 0 && step < script.size() && now_ms() >= resume_at) {
      const std::string& line = script[step];
      if (line.rfind("wait ", 0) == 0) {
        resume_at = now_ms() + std::stoll(line.substr(5));
      } else if (line.rfind("await ", 0) == 0) {
        const std::size_t at = s.out.find(line.substr(6), matched);
        if (at == std::string::npos) break;
        matched = at + line.size() - 6;
      } else if (line.rfind("partial ", 0) == 0) {
        if (write(input, line.data() + 8, line.size() - 8) < 0) step = script.size() - 1;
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
  if (WIFSIGNALED(status)) s.signal = WTERMSIG(status);
  return s;
}
