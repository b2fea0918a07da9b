#include "test_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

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

EngineRun run_command(const std::string& command_line, const std::string& input) {
  const std::string in_path = ::testing::TempDir() + "/trelwick_in_" + std::to_string(getpid());
  std::ofstream(in_path) << input;
  const std::string command = command_line + " < '" + in_path + "' 2>&1";
  EngineRun r{"", -1};
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.out.append(buffer, n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::filesystem::remove(in_path);
  return r;
}

EngineRun run_engine(const std::string& args, const std::string& input) {
  return run_command(std::string("'") + TRELWICK_ENGINE_PATH + "' " + args, input);
}
