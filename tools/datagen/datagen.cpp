// Self-play data generation. Worker processes (forked before any search
// thread exists, so each has its own table and histories) play games from the
// opening book plus a few random plies at a fixed depth or node count, and
// keep the quiet positions with the search score and the game result.
//
// Work is cut into chunks of a fixed number of games; chunk c of seed s always
// holds the same games, so a run is deterministic for its seed and resumes by
// playing only the chunks whose files are missing.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/movegen.h"
#include "board/rng.h"
#include "board/tables.h"
#include "evaluation/evaluate.h"
#include "search/search_settings.h"
#include "search/thread.h"
#include "shell/command_loop.h"
#include "shell/engine_info.h"
#include "shell/options.h"
#include "tools/lib/training_record.h"

namespace fs = std::filesystem;

namespace {

constexpr int MaxGamePlies = 400;

struct Settings {
  std::string out_dir;
  std::string openings = "../shared/data/openings.epd";
  std::string network = "classical";  // "classical", "default" or a network file
  std::uint64_t seed = 1;
  std::uint64_t positions = 1000000;
  int workers = static_cast<int>(std::thread::hardware_concurrency());
  int depth = 6;
  std::int64_t nodes = 0;
  int random_plies = 6;
  int max_opening_score = 300;
  int hash_mb = 4;
  int min_ply = 12;
  int games_per_chunk = 32;
};

[[noreturn]] void usage(const char* why) {
  std::cerr << "trelwick-datagen: " << why << "\n"
            << "usage: trelwick-datagen --out DIR [--positions N] [--workers N] [--seed N]\n"
            << "  [--depth N | --nodes N] [--random-plies N] [--openings FILE]\n"
            << "  [--max-opening-score N] [--min-ply N] [--network classical|default|FILE]\n"
            << "  [--hash MB] [--games-per-chunk N]\n";
  std::exit(2);
}

Settings parse_arguments(int argc, char** argv) {
  Settings s;
  for (int i = 1; i < argc; ++i) {
    const std::string key = argv[i];
    if (i + 1 >= argc) usage(("missing value for " + key).c_str());
    const std::string value = argv[++i];
    try {
      if (key == "--out")
        s.out_dir = value;
      else if (key == "--openings")
        s.openings = value;
      else if (key == "--network")
        s.network = value;
      else if (key == "--seed")
        s.seed = std::stoull(value);
      else if (key == "--positions")
        s.positions = std::stoull(value);
      else if (key == "--workers")
        s.workers = std::stoi(value);
      else if (key == "--depth")
        s.depth = std::stoi(value);
      else if (key == "--nodes")
        s.nodes = std::stoll(value);
      else if (key == "--random-plies")
        s.random_plies = std::stoi(value);
      else if (key == "--hash")
        s.hash_mb = std::stoi(value);
      else if (key == "--min-ply")
        s.min_ply = std::stoi(value);
      else if (key == "--max-opening-score")
        s.max_opening_score = std::stoi(value);
      else if (key == "--games-per-chunk")
        s.games_per_chunk = std::stoi(value);
      else
        usage(("unknown argument " + key).c_str());
    } catch (const std::exception&) {
      usage(("bad value for " + key).c_str());
    }
  }
  if (s.out_dir.empty()) usage("--out is required");
  if (s.workers < 1 || s.depth < 1 || s.random_plies < 0 || s.hash_mb < 1 || s.games_per_chunk < 1)
    usage("bad limits");
  return s;
}

std::uint64_t mix(std::uint64_t x) {  // splitmix64 finaliser: distinct seeds per game
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return (x ^ (x >> 31)) | 1;
}

std::string chunk_path(const Settings& s, std::uint64_t chunk, const char* suffix) {
  return s.out_dir + "/s" + std::to_string(s.seed) + "-" + std::to_string(chunk) + suffix;
}

bool insufficient_material(const Board& b) {
  return !b.pieces(Pawn, Rook) && !b.pieces(Queen) && count_bits(b.pieces(Knight, Bishop)) <= 1;
}

// Plays one game and appends its kept positions to out.
class GamePlayer {
 public:
  GamePlayer(const Settings& s, const std::vector<std::string>& openings)
      : settings_(s), openings_(openings) {}

  void play(std::uint64_t game, std::vector<TrainingRecord>& out) {
    XorShiftRng rng(mix(settings_.seed * 0x100000001B3ULL + game));
    clear_for_new_game("");

    auto states = std::make_unique<BoardStateList>();
    Board board;
    board.set_from_fen(openings_[rng.next() % openings_.size()], false, states->root(),
                       states->before_root(), &owner_);
    const int random_plies =
        settings_.random_plies ? 1 + static_cast<int>(rng.next() % settings_.random_plies) : 0;
    for (int i = 0; i < random_plies; ++i) {
      LegalMoveList moves(board);
      if (!moves.size() || board.is_rule_draw(0)) return;
      board.play_move(moves.begin()[rng.next() % moves.size()].move, *states->push());
    }

    const std::size_t first = out.size();
    int result = 1;  // white's view: 0 lost, 1 drawn, 2 won
    int winning_run = 0, drawn_run = 0;
    for (int ply = 0;; ++ply) {
      LegalMoveList moves(board);
      if (!moves.size()) {
        result = board.in_check() ? (board.side_to_move() == White ? 0 : 2) : 1;
        break;
      }
      if (board.is_rule_draw(0) || insufficient_material(board) || ply >= MaxGamePlies) break;

      GoLimits limits;
      if (settings_.nodes)
        limits.node_limit = settings_.nodes;
      else
        limits.depth_limit = settings_.depth;
      Workers.prepare(board, states, limits, false);
      Workers.main()->run_search();
      states = std::move(Workers.setup_states);
      const RootCandidate& best = Workers.main()->root_candidates[0];
      const Value score = best.score;
      const Move move = best.pv[0];
      // Random plies that left one side clearly lost make a useless game.
      if (ply == 0 && std::abs(score) > settings_.max_opening_score) return;

      if (!board.in_check() && !is_capture_or_promotion(board, move) &&
          std::abs(score) < ValueTbWinInMaxPly && board.game_ply() >= settings_.min_ply)
        out.push_back(make_record(board, score));

      // Adjudication: a large score held for six plies decides, a near-zero
      // score held for twelve plies late in the game draws.
      const Value white_score = board.side_to_move() == White ? score : -score;
      winning_run =
          std::abs(white_score) >= 1000
              ? (winning_run * white_score > 0 ? winning_run : 0) + (white_score > 0 ? 1 : -1)
              : 0;
      drawn_run = std::abs(score) <= 10 ? drawn_run + 1 : 0;
      if (std::abs(winning_run) >= 6) {
        result = winning_run > 0 ? 2 : 0;
        break;
      }
      if (drawn_run >= 12 && ply >= 60) break;

      board.play_move(move, *states->push());
    }
    for (std::size_t i = first; i < out.size(); ++i)
      out[i].result = static_cast<std::uint8_t>(result);
  }

 private:
  const Settings& settings_;
  const std::vector<std::string>& openings_;
  BoardOwner owner_;
};

void set_up_engine(const Settings& s) {
  Workers.resize(1, static_cast<std::uint64_t>(s.hash_mb));
  CommandLoop loop;
  if (s.network == "classical") {
    loop.execute("setoption name Use NNUE value false");
  } else {
    loop.execute("setoption name Use NNUE value true");
    if (s.network != "default") loop.execute("setoption name EvalFile value " + s.network);
  }
  search_settings = SearchSettings{};
  search_settings.eval_file = s.network == "classical" || s.network == "default"
                                  ? std::string(Eval::NNUE::DefaultNetworkName)
                                  : s.network;
  search_settings.contempt = 0;  // scores must not lean towards either side
  Eval::NNUE::require_network(search_settings.eval_file);
}

[[noreturn]] void worker_main(const Settings& s, const std::vector<std::string>& openings) {
  // The search reports every iteration on standard output; nobody reads it here.
  const int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd >= 0) dup2(null_fd, STDOUT_FILENO);
  set_up_engine(s);
  GamePlayer player(s, openings);
  std::vector<TrainingRecord> records;
  for (std::uint64_t chunk = 0;; ++chunk) {
    const std::string done = chunk_path(s, chunk, ".bin"), part = chunk_path(s, chunk, ".part");
    if (fs::exists(done)) continue;
    const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) continue;  // another worker has it
    records.clear();
    for (int g = 0; g < s.games_per_chunk; ++g) player.play(chunk * s.games_per_chunk + g, records);
    const auto bytes = static_cast<std::size_t>(records.size() * sizeof(TrainingRecord));
    if (write(fd, records.data(), bytes) != static_cast<ssize_t>(bytes) || close(fd) != 0 ||
        std::rename(part.c_str(), done.c_str()) != 0) {
      std::cerr << "trelwick-datagen: cannot write " << part << "\n";
      _Exit(1);
    }
  }
}

std::uint64_t kept_positions(const Settings& s) {
  std::uint64_t n = 0;
  const std::string prefix = std::string("s").append(std::to_string(s.seed)).append("-");
  for (const auto& e : fs::directory_iterator(s.out_dir)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && e.path().extension() == ".bin")
      n += e.file_size() / sizeof(TrainingRecord);
  }
  return n;
}

void remove_partial_chunks(const Settings& s) {
  for (const auto& e : fs::directory_iterator(s.out_dir))
    if (e.path().extension() == ".part") fs::remove(e.path());
}

}  // namespace

int main(int argc, char** argv) {
  const Settings s = parse_arguments(argc, argv);
  std::vector<std::string> openings;
  {
    std::ifstream in(s.openings);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) openings.push_back(line);
  }
  if (openings.empty()) usage(("no openings in " + s.openings).c_str());
  fs::create_directories(s.out_dir);
  remove_partial_chunks(s);

  ProgramPaths::init(argv[0]);
  create_options(Options);
  init_board_tables();
  Eval::init_tables();

  if (s.network != "classical") {
    // Workers report a missing network only on their silenced output.
    const std::string file = s.network == "default" ? Eval::NNUE::DefaultNetworkName : s.network;
    Eval::NNUE::init(true, file, ProgramPaths::program_directory);
    if (Eval::NNUE::loaded_network_name != file) usage(("cannot load network " + file).c_str());
  }

  const std::uint64_t at_start = kept_positions(s);
  std::vector<pid_t> children;
  if (at_start < s.positions) {
    for (int w = 0; w < s.workers; ++w) {
      const pid_t pid = fork();
      if (pid == 0) worker_main(s, openings);
      if (pid > 0) children.push_back(pid);
    }
  }

  const auto start = std::chrono::steady_clock::now();
  for (std::uint64_t have = at_start, polls = 0; have < s.positions; ++polls) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    int status = 0;
    if (children.empty() || waitpid(-1, &status, WNOHANG) > 0) {
      std::cerr << "trelwick-datagen: a worker stopped early\n";
      for (pid_t pid : children) kill(pid, SIGTERM);
      return 1;
    }
    have = kept_positions(s);
    if (polls % 10 != 9 && have < s.positions) continue;  // a progress line every 10 s
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rate = static_cast<double>(have - at_start) / seconds;
    const double eta =
        rate > 0 ? static_cast<double>(s.positions - std::min(have, s.positions)) / rate : 0;
    std::fprintf(stderr, "positions %llu / %llu, %.0f positions/s, ETA %.0f min\n",
                 static_cast<unsigned long long>(have),
                 static_cast<unsigned long long>(s.positions), rate, eta / 60);
  }
  for (pid_t pid : children) kill(pid, SIGTERM);
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
  remove_partial_chunks(s);
  std::fprintf(stderr, "positions %llu kept in %s\n",
               static_cast<unsigned long long>(kept_positions(s)), s.out_dir.c_str());
  return 0;
}
