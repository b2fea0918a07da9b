/*
 * Fixtures behind the tests: data paths, positions, random game walks, a network switch for the
 * shared engine, and a scripted dialogue with an engine process. The dialogue is the largest part:
 * one loop alternates between sending the script lines that are due and reading output, so an
 * await can react to text that has just arrived. The random walk draws every choice from one
 * seeded generator, so a seed repeats the same games as long as the starts and counts stay the
 * same. NetworkInUse changes the engine shared by the tests, so its effect reaches beyond the
 * object that made it.
 */
#include "test_support.h"

#include <gtest/gtest.h>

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
#include "shell/engine.h"
#include "tools/lib/child_process.h"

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
  // With the error_code overload, a missing or unreadable directory gives false instead of an
  // exception.
  return std::filesystem::is_regular_file(dir + "/" + file, error) ? dir : "";
}

std::string five_piece_missing(const std::string& file) {
  return "needs the 5-piece Syzygy file " + file + ", not found in " + five_piece_candidate() +
         " (set TRELWICK_SYZYGY_5 to the directory holding the 5-piece tables)";
}

// "KRPvKR" splits at the 'v' into "KRP" and "kr", giving "8/kr6/8/8/8/8/KRP5/8 w - - 0 1".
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
  // A full rank of eight gets no digit, since FEN has no empty-square count of 0.
  auto rank = [](const std::string& pieces) {
    return pieces + (pieces.size() < 8 ? std::to_string(8 - pieces.size()) : "");
  };
  return "8/" + rank(black) + "/8/8/8/8/" + rank(white) + "/8 w - - 0 1";
}

int walk_random_games(const std::vector<std::pair<const char*, bool>>& starts, int games, int plies,
                      unsigned seed, const std::function<bool(const Board&, EvalOwner&)>& visit) {
  std::mt19937 rng(seed);
  int visits = 0;
  for (const auto& [fen, chess960] : starts)
    for (int game = 0; game < games; ++game) {
      TestBoard b(fen, chess960);
      // Holding each state by pointer keeps its address fixed when the vector grows; all of them
      // last until the game ends.
      std::vector<std::unique_ptr<BoardState>> nulls;
      for (int ply = 0; ply < plies; ++ply) {
        LegalMoveList moves(b.board);
        if (!moves.size()) break;
        // A null move is illegal in check, so only other positions draw for one, at odds of one in
        // ten.
        if (!b.board.in_check() && rng() % 10 == 0) {
          nulls.push_back(std::make_unique<BoardState>());
          b.board.play_null(*nulls.back());
        } else {
          std::vector<Move> special;
          for (const ScoredMove& sm : moves)
            if (move_kind(sm.move) != NormalMove || !b.board.empty(move_to(sm.move)))
              special.push_back(sm.move);
          // Special moves get an even chance of a draw of their own; otherwise the draw is over
          // all moves, special ones included.
          const Move m = !special.empty() && rng() % 2 ? special[rng() % special.size()]
                                                       : moves.begin()[rng() % moves.size()].move;
          b.board.play_move(m, *b.states->push());
        }
        if (rng() % 3) continue;
        ++visits;
        // The visit that returns false is already counted.
        if (!visit(b.board, b.owner)) return visits;
      }
    }
  return visits;
}

std::unique_ptr<const Eval::NNUE::Network> network_from_bytes(const std::string& bytes) {
  std::istringstream in(bytes);
  return Eval::NNUE::Network::read(in);
}

NetworkInUse::NetworkInUse(std::unique_ptr<const Eval::NNUE::Network> network) {
  test_engine().network().install_network(std::move(network), "test network");
  test_engine().network().use_network(true);
}

NetworkInUse::~NetworkInUse() {
  test_engine().network().use_network(false);
  test_engine().network().choose_network(Eval::NNUE::DefaultNetworkName);
}

std::string engine_program() {
  const char* other = std::getenv("TRELWICK_TEST_ENGINE");
  return other && *other ? other : TRELWICK_ENGINE_PATH;
}

Session converse(const std::vector<std::string>& script, const std::vector<std::string>& args,
                 std::int64_t deadline_ms) {
  Conversation c{script, args};
  c.deadline_ms = deadline_ms;
  return converse(c);
}

Session converse(const Conversation& c) {
  Session s;
  Tools::ChildProcess child;
  std::string error;
  // On a failed start, status stays -1 and err holds the reason.
  if (!child.start({c.program, c.args, c.env, c.directory}, error)) {
    s.err = error;
    return s;
  }
  std::size_t step = 0, matched = 0;
  std::int64_t resume_at = 0;
  const std::int64_t deadline = now_ms() + c.deadline_ms;
  const std::vector<std::string>& script = c.script;
  bool input_open = true;
  if (c.close_output) child.close_output();
  const auto collect = [&s](Tools::ChildProcess::Stream stream, std::string_view text) {
    s.out.append(text);
    if (stream == Tools::ChildProcess::Error) s.err.append(text);
  };
  do {
    while (input_open && step < script.size() && now_ms() >= resume_at) {
      const std::string& line = script[step];
      if (line.rfind("wait ", 0) == 0) {
        resume_at = now_ms() + std::stoll(line.substr(5));
      } else if (line.rfind("await ", 0) == 0) {
        // On no match the step stays put, so the same await is tried again after the next read.
        const std::size_t at = s.out.find(line.substr(6), matched);
        if (at == std::string::npos) break;
        // Moves past the match: "await bestmove" found at 100 gives 100 + 14 - 6 = 108.
        matched = at + line.size() - 6;
      } else if (line.rfind("partial ", 0) == 0) {
        // A failed write jumps to the last line, and the increment below then ends the script,
        // which closes the input.
        if (!child.write(std::string_view(line).substr(8))) step = script.size() - 1;
      } else if (!child.write(line + "\n")) {
        step = script.size() - 1;
      }
      ++step;
    }
    if (input_open && step == script.size()) {
      child.close_input();
      input_open = false;
    }
    // After the kill the loop keeps reading until the output ends; hung also prevents a second
    // kill.
    if (now_ms() > deadline && !s.hung) {
      child.kill();
      s.hung = true;
    }
  } while (child.read(5, collect));
  // The child may end before the script does, leaving its input still open here.
  child.close_input();
  s.status = child.wait();
  s.signal = child.end_signal();
  return s;
}
