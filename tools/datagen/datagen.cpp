// Self-play data generation. Workers, each a thread with an engine of its own
// (its own table and histories) and all sharing one read-only network, play
// games from the opening book, the start position or Chess960 starts (tools/lib/game_start.h)
// at a fixed depth or node count, and keep the quiet positions with the search
// score and the game result.
//
// Work is cut into chunks of a fixed number of games; chunk c of seed s always
// holds the same games, so a run is deterministic for its seed and resumes by
// playing only the chunks whose files are missing. A run either fills the
// directory up to a number of positions or plays one range of chunks, which
// lets the tasks of a cluster job share a directory. The directory's manifest
// (tools/lib/data_manifest.h) records the settings of each seed and the
// chunks each run played; --replay plays them again elsewhere.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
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

#include "base/clock.h"
#include "base/rng.h"
#include "board/movegen.h"
#include "evaluation/eval_owner.h"
#include "evaluation/evaluate.h"
#include "evaluation/network/network.h"
#include "evaluation/network_choice.h"
#include "generator_commit.h"
#include "search/search_settings.h"
#include "search/transposition.h"
#include "search/worker_pool.h"
#include "shell/engine.h"
#include "shell/engine_info.h"
#include "shell/options.h"
#include "shell/startup.h"
#include "tools/lib/command_line.h"
#include "tools/lib/data_manifest.h"
#include "tools/lib/game_start.h"
#include "tools/lib/training_record.h"

namespace fs = std::filesystem;

namespace {

constexpr int MaxGamePlies = 400;
constexpr std::uint64_t NoChunk = ~std::uint64_t{0};

struct Settings {
  std::string out_dir;
  std::string openings = "../shared/data/openings.epd";
  std::string openings960 = "../shared/data/openings960.epd";  // or "random"
  std::string network = "classical";  // "classical", "default" or a network file
  std::uint64_t seed = 1;
  std::uint64_t positions = 1000000;
  std::uint64_t first_chunk = 0, last_chunk = NoChunk;  // --chunks: play exactly these
  int workers = static_cast<int>(std::thread::hardware_concurrency());
  int depth = 6;
  std::int64_t nodes = 0;
  int max_opening_score = 300;
  int hash_mb = 4;
  int games_per_chunk = 32;
  GameStartSettings start;
  std::string replay;  // a manifest whose settings and chunk ranges to play again
  bool chunk_range() const { return last_chunk != NoChunk; }
};

Settings parse_arguments(int argc, char** argv) {
  Settings s;
  Tools::CommandLine cl("trelwick-datagen", "--out DIR [options]");
  cl.add("out", s.out_dir, "DIR", "where the chunk files go");
  cl.add("seed", s.seed, 0, ~std::uint64_t{0}, "seed of the games");
  cl.add("positions", s.positions, 1, ~std::uint64_t{0},
         "without --chunks: stop once the directory holds N positions of this seed");
  cl.add("chunks", "FIRST-LAST", "play exactly these chunks (those missing), then stop",
         "default: until --positions", [&s](const std::string& text) {
           const std::size_t dash = text.find('-');
           if (dash == std::string::npos) return false;
           const std::string a = text.substr(0, dash), b = text.substr(dash + 1);
           for (const std::string& n : {a, b})
             if (n.empty() || n.size() > 18 || n.find_first_not_of("0123456789") != n.npos)
               return false;
           s.first_chunk = std::stoull(a);
           s.last_chunk = std::stoull(b);
           return s.first_chunk <= s.last_chunk;
         });
  cl.add("workers", s.workers, 1, 1024, "worker threads, each with an engine");
  cl.add("depth", s.depth, 1, 60, "search depth of every move");
  cl.add("nodes", s.nodes, 0, std::int64_t{1} << 40,
         "search nodes of every move instead of a depth, if not 0");
  cl.add("network", s.network, "classical|default|FILE", "evaluation of the searches");
  cl.add("hash", s.hash_mb, 1, 4096, "table size in MB, cleared between games");
  cl.add("games-per-chunk", s.games_per_chunk, 1, 1 << 20, "games in one chunk file");
  cl.add("max-opening-score", s.max_opening_score, 0, 32000,
         "drop a game whose score is beyond this bound when its random moves end");
  cl.add("openings", s.openings, "FILE", "book of the book games, one FEN a line");
  cl.add("random-plies", s.start.random_plies, 0, 100,
         "book games: 1 to N random plies after the book line, none if 0");
  cl.add("min-ply", s.start.min_ply, 0, 1000, "book games: keep positions from this game ply on");
  cl.add("chess960", s.start.chess960_share, 0, 1, "share of games from a Chess960 start");
  cl.add("openings960", s.openings960, "FILE|random",
         "Chess960 starts, one FEN a line, or any of the 960");
  cl.add("startpos", s.start.startpos_share, 0, 1, "share of games from the start position");
  cl.add("start-random-plies", s.start.start_random_plies, 0, 100,
         "Chess960 and start-position games: each of the first N moves is random by half");
  cl.add("start-min-ply", s.start.start_min_ply, 0, 1000,
         "Chess960 and start-position games: keep positions from this game ply on");
  cl.add("replay", s.replay, "MANIFEST",
         "play the chunks of a manifest again with its settings (options given here win)");
  cl.require("out");
  cl.parse_or_exit(argc, argv);
  if (s.start.chess960_share + s.start.startpos_share > 1)
    cl.fail("--chess960 and --startpos add up to more than 1");
  return s;
}

std::vector<std::string> read_fens(const std::string& path) {
  std::vector<std::string> fens;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) fens.push_back(line);
  return fens;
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

// A random move for variety that does not give material away, if there is one.
Move random_sound_move(const Board& board, const LegalMoveList& moves, XorShiftRng& rng) {
  std::vector<Move> sound;
  for (const ScoredMove& m : moves)
    if (board.see_at_least(m.move, 0)) sound.push_back(m.move);
  if (sound.empty()) return moves.begin()[rng.next() % moves.size()].move;
  return sound[rng.next() % sound.size()];
}

// Plays one game and appends its kept positions to out.
class GamePlayer {
 public:
  GamePlayer(Engine& engine, const Settings& s, const SearchSettings& search,
             const GameStarts& starts, const std::atomic<bool>& stop)
      : engine_(engine), settings_(s), search_(search), starts_(starts), stop_(stop) {}

  // Plays one game and appends its kept positions to out; false, with
  // nothing appended, when the run was stopped meanwhile.
  bool play(std::uint64_t game, std::vector<TrainingRecord>& out) {
    const std::uint64_t game_seed = mix(settings_.seed * 0x100000001B3ULL + game);
    XorShiftRng rng(game_seed);
    const GameStart start = starts_.choose(game_seed, rng);
    engine_.clear_for_new_game();
    WorkerPool& pool = engine_.pool();

    auto states = std::make_unique<BoardStateList>();
    Board board;
    board.set_from_fen(start.fen, start.chess960, states->root(), states->before_root(), &owner_);
    for (int i = 0; i < start.random_prefix; ++i) {
      LegalMoveList moves(board);
      if (!moves.size() || board.is_rule_draw(0)) return true;
      board.play_move(moves.begin()[rng.next() % moves.size()].move, *states->push());
    }

    const std::size_t first = out.size();
    int result = 1;  // white's view: 0 lost, 1 drawn, 2 won
    int winning_run = 0, drawn_run = 0;
    for (int ply = 0;; ++ply) {
      if (stop_) {
        out.resize(first);
        return false;
      }
      LegalMoveList moves(board);
      if (!moves.size()) {
        result = board.in_check() ? (board.side_to_move() == White ? 0 : 2) : 1;
        break;
      }
      if (board.is_rule_draw(0) || insufficient_material(board) || ply >= MaxGamePlies) break;

      SearchJob job;
      // The search reports its lines and root moves once it has run a while
      // by this clock; from 0 it would format them all, for nobody.
      job.limits.start_time = now_ms();
      job.settings = search_;
      job.network = engine_.network().in_use();
      if (settings_.nodes)
        job.limits.node_limit = settings_.nodes;
      else
        job.limits.depth_limit = settings_.depth;
      pool.prepare(board, states, std::move(job));
      pool.main()->run_search(pool.context());
      states = std::move(pool.setup_states);
      const RootCandidate& best = pool.main()->search.root_candidates[0];
      const Value score = best.score;
      Move move = best.pv[0];
      // Random moves that left one side clearly lost make a useless game.
      if (ply == start.random_window && std::abs(score) > settings_.max_opening_score) {
        out.resize(first);
        return true;
      }

      if (!board.in_check() && !is_capture_or_promotion(board, move) &&
          std::abs(score) < ValueTbWinInMaxPly && board.game_ply() >= start.min_ply)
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

      if (ply < start.random_window && (rng.next() & 1))
        move = random_sound_move(board, moves, rng);
      board.play_move(move, *states->push());
    }
    for (std::size_t i = first; i < out.size(); ++i)
      out[i].result = static_cast<std::uint8_t>(result);
    return true;
  }

 private:
  Engine& engine_;
  const Settings& settings_;
  const SearchSettings& search_;
  const GameStarts& starts_;
  const std::atomic<bool>& stop_;
  EvalOwner owner_;
};

// The network every engine of the run uses, read once; null for "classical".
std::shared_ptr<const Eval::NNUE::Network> shared_network;

// Sets up an engine for the games: one worker, the table of --hash, the
// network of --network. Returns the settings every search of the games uses.
SearchSettings set_up_engine(Engine& engine, const Settings& s) {
  (void)engine.pool().resize(1);
  (void)engine.table().set_size_mb(static_cast<std::uint64_t>(s.hash_mb), 1);
  if (shared_network) {
    engine.network().install_network(
        shared_network, s.network == "default" ? Eval::NNUE::DefaultNetworkName : s.network);
    engine.network().use_network(true);
  } else {
    engine.network().use_network(false);
  }
  SearchSettings search = settings_from_options(engine.options());
  search.contempt = 0;  // scores must not lean towards either side
  return search;
}

// Plays the missing chunks of [first, last] that no other worker has taken
// until they are done or the run is stopped. False when a chunk could not be
// written.
bool play_chunks(const Settings& s, const GameStarts& starts, std::uint64_t first,
                 std::uint64_t last, const std::atomic<bool>& stop) {
  // Nobody reads what the engine replies here.
  Engine engine([](std::string_view) {});
  const SearchSettings search = set_up_engine(engine, s);
  GamePlayer player(engine, s, search, starts, stop);
  std::vector<TrainingRecord> records;
  for (std::uint64_t chunk = first; chunk <= last && !stop; ++chunk) {
    const std::string done = chunk_path(s, chunk, ".bin"), part = chunk_path(s, chunk, ".part");
    if (fs::exists(done)) continue;
    const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) continue;  // another worker has it
    records.clear();
    bool whole = true;
    for (int g = 0; g < s.games_per_chunk && whole; ++g)
      whole = player.play(chunk * s.games_per_chunk + g, records);
    if (!whole) {  // stopped: the part is removed at the end of the run
      close(fd);
      break;
    }
    const auto bytes = static_cast<std::size_t>(records.size() * sizeof(TrainingRecord));
    if (write(fd, records.data(), bytes) != static_cast<ssize_t>(bytes) || close(fd) != 0 ||
        std::rename(part.c_str(), done.c_str()) != 0) {
      std::cerr << "trelwick-datagen: cannot write " << part << "\n";
      return false;
    }
  }
  return true;
}

// The workers of a run, each on its own thread until its chunks are played
// or the run is stopped.
class Workers {
 public:
  Workers(const Settings& s, const GameStarts& starts, int count) {
    for (int w = 0; w < count; ++w)
      threads_.emplace_back([this, &s, &starts] {
        if (!play_chunks(s, starts, s.first_chunk, s.last_chunk, stop_)) failed_ = true;
        ++finished_;
      });
  }
  ~Workers() { stop(); }

  // Ends every worker after its current move; waits for them.
  void stop() {
    stop_ = true;
    for (std::thread& t : threads_)
      if (t.joinable()) t.join();
  }
  int running() const { return static_cast<int>(threads_.size()) - finished_; }
  bool failed() const { return failed_; }

 private:
  std::vector<std::thread> threads_;
  std::atomic<bool> stop_{false}, failed_{false};
  std::atomic<int> finished_{0};
};

// Chunk number of a file of this seed ("s<seed>-<chunk><extension>"), or NoChunk.
std::uint64_t chunk_of(const Settings& s, const fs::path& path, const char* extension) {
  const std::string name = path.filename().string();
  // (Built by append: GCC 12 warns falsely about "s" + std::string.)
  const std::string prefix = std::string("s").append(std::to_string(s.seed)).append("-");
  if (name.rfind(prefix, 0) != 0 || path.extension() != extension) return NoChunk;
  const std::string number =
      name.substr(prefix.size(), name.size() - prefix.size() - std::string(extension).size());
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return NoChunk;
  return std::stoull(number);
}

std::uint64_t kept_positions(const Settings& s) {
  std::uint64_t n = 0;
  for (const auto& e : fs::directory_iterator(s.out_dir))
    if (chunk_of(s, e.path(), ".bin") != NoChunk) n += e.file_size() / sizeof(TrainingRecord);
  return n;
}

// Unfinished chunks of an earlier run. A chunk range removes only its own, as
// other tasks may be writing theirs in the same directory.
void remove_partial_chunks(const Settings& s) {
  for (const auto& e : fs::directory_iterator(s.out_dir)) {
    if (e.path().extension() != ".part") continue;
    const std::uint64_t chunk = chunk_of(s, e.path(), ".part");
    if (!s.chunk_range() || (chunk != NoChunk && chunk >= s.first_chunk && chunk <= s.last_chunk))
      fs::remove(e.path());
  }
}

// Plays chunks until the directory holds the positions asked for.
int run_to_positions(const Settings& s, const GameStarts& starts) {
  const std::uint64_t at_start = kept_positions(s);
  std::unique_ptr<Workers> workers;
  if (at_start < s.positions) workers = std::make_unique<Workers>(s, starts, s.workers);

  const auto start = std::chrono::steady_clock::now();
  for (std::uint64_t have = at_start, polls = 0; have < s.positions; ++polls) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (!workers || workers->running() < s.workers) {
      std::cerr << "trelwick-datagen: a worker stopped early\n";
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
  if (workers) workers->stop();
  remove_partial_chunks(s);
  std::fprintf(stderr, "positions %llu kept in %s\n",
               static_cast<unsigned long long>(kept_positions(s)), s.out_dir.c_str());
  return 0;
}

std::uint64_t missing_chunks(const Settings& s) {
  std::uint64_t missing = 0;
  for (std::uint64_t c = s.first_chunk; c <= s.last_chunk; ++c)
    missing += !fs::exists(chunk_path(s, c, ".bin"));
  return missing;
}

// Plays the missing chunks of --chunks and ends when they all exist.
int run_chunk_range(const Settings& s, const GameStarts& starts) {
  const std::uint64_t total = s.last_chunk - s.first_chunk + 1;
  const std::uint64_t missing = missing_chunks(s);
  Workers workers(s, starts, static_cast<int>(std::min<std::uint64_t>(s.workers, missing)));
  const auto start = std::chrono::steady_clock::now();
  for (std::uint64_t polls = 0; workers.running() > 0 && !workers.failed(); ++polls) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (polls % 100 != 99) continue;  // a progress line every 10 s
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::uint64_t left = missing_chunks(s);
    const double rate = static_cast<double>(missing - left) / seconds;
    std::fprintf(stderr, "chunks %llu / %llu, %.2f chunks/s, ETA %.0f min\n",
                 static_cast<unsigned long long>(total - left),
                 static_cast<unsigned long long>(total), rate,
                 rate > 0 ? static_cast<double>(left) / rate / 60 : 0.0);
  }
  const bool failed = workers.failed();
  if (failed) std::cerr << "trelwick-datagen: a worker failed\n";
  workers.stop();
  const std::uint64_t left = missing_chunks(s);
  if (failed || left) {
    std::fprintf(stderr, "trelwick-datagen: %llu of chunks %llu-%llu missing\n",
                 static_cast<unsigned long long>(left),
                 static_cast<unsigned long long>(s.first_chunk),
                 static_cast<unsigned long long>(s.last_chunk));
    return 1;
  }
  std::fprintf(stderr, "chunks %llu-%llu complete in %s\n",
               static_cast<unsigned long long>(s.first_chunk),
               static_cast<unsigned long long>(s.last_chunk), s.out_dir.c_str());
  return 0;
}

std::string number_text(double x) {  // shortest text that reads back as x
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, x).ptr);
}

// The settings that decide a seed's games, by option name, with the content
// hash of each input file beside its path.
Training::DataManifest game_settings(const Settings& s) {
  Training::DataManifest m;
  const auto put = [&m](const char* key, std::string value) {
    m.settings.emplace_back(key, std::move(value));
  };
  put("seed", std::to_string(s.seed));
  put("depth", std::to_string(s.depth));
  put("nodes", std::to_string(s.nodes));
  put("network", s.network);
  put("network-content", s.network == "classical" ? "classical"
                         : s.network == "default"
                             ? std::string("built-in ") + Eval::NNUE::DefaultNetworkName
                             : Training::file_content_hash(s.network));
  put("hash", std::to_string(s.hash_mb));
  put("games-per-chunk", std::to_string(s.games_per_chunk));
  put("max-opening-score", std::to_string(s.max_opening_score));
  put("openings", s.openings);
  put("openings-content", Training::file_content_hash(s.openings));
  put("random-plies", std::to_string(s.start.random_plies));
  put("min-ply", std::to_string(s.start.min_ply));
  put("chess960", number_text(s.start.chess960_share));
  put("openings960", s.openings960);
  put("openings960-content", s.start.chess960_share == 0 ? "unused"
                             : s.openings960 == "random"
                                 ? "random"
                                 : Training::file_content_hash(s.openings960));
  put("startpos", number_text(s.start.startpos_share));
  put("start-random-plies", std::to_string(s.start.start_random_plies));
  put("start-min-ply", std::to_string(s.start.start_min_ply));
  return m;
}

// Writes the directory's manifest for this seed, or checks this run against
// the one there; false, with the differences on standard error, when they
// disagree.
bool agree_with_manifest(const Settings& s) {
  const std::string path = Training::manifest_path(s.out_dir, s.seed);
  const bool existed = fs::exists(path);
  const Training::DataManifest wanted = game_settings(s);
  Training::DataManifest recorded;
  std::string error;
  if (!Training::create_manifest(path, wanted, error) ||
      !Training::read_manifest(path, recorded, error)) {
    std::cerr << "trelwick-datagen: " << error << "\n";
    return false;
  }
  const std::vector<std::string> differences = Training::manifest_differences(recorded, wanted);
  if (!differences.empty()) {
    std::cerr << "trelwick-datagen: " << path << " records other settings for seed " << s.seed
              << " (use another --out or --seed):\n";
    for (const std::string& d : differences) std::cerr << "  " << d << "\n";
    return false;
  }
  if (!existed && kept_positions(s))
    std::cerr << "trelwick-datagen: chunks of seed " << s.seed << " in " << s.out_dir
              << " predate its manifest: their settings are not checked\n";
  for (const std::string& run : recorded.runs)
    if (run.rfind(std::string("generator ") + GeneratorCommit + " ", 0) != 0) {
      std::cerr << "trelwick-datagen: " << path << " has chunks of another generator commit ("
                << run << "); this is " << GeneratorCommit << "\n";
      break;
    }
  return true;
}

bool record_run(const Settings& s, const std::string& chunks) {
  std::string error;
  if (Training::append_run(Training::manifest_path(s.out_dir, s.seed),
                           std::string("generator ") + GeneratorCommit + " chunks " + chunks,
                           error))
    return true;
  std::cerr << "trelwick-datagen: " << error << "\n";
  return false;
}

std::vector<std::uint64_t> chunks_present(const Settings& s) {
  std::vector<std::uint64_t> chunks;
  for (const auto& e : fs::directory_iterator(s.out_dir))
    if (const std::uint64_t c = chunk_of(s, e.path(), ".bin"); c != NoChunk) chunks.push_back(c);
  std::sort(chunks.begin(), chunks.end());
  return chunks;
}

// The manifest's settings as options, before the command line's own (which
// win), so that a replay parses exactly as the recorded runs did.
std::vector<std::string> replay_arguments(int argc, char** argv) {
  std::vector<std::string> args{argv[0]};
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) != "--replay") continue;
    Training::DataManifest m;
    std::string error;
    if (!Training::read_manifest(argv[i + 1], m, error)) {
      std::cerr << "trelwick-datagen: " << error << "\n";
      std::exit(2);
    }
    for (const auto& [key, value] : m.settings)
      if (!key.ends_with("-content")) args.insert(args.end(), {"--" + key, value});
  }
  args.insert(args.end(), argv + 1, argv + argc);
  return args;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments = replay_arguments(argc, argv);
  std::vector<char*> pointers;
  for (std::string& a : arguments) pointers.push_back(a.data());
  const Settings s = parse_arguments(static_cast<int>(pointers.size()), pointers.data());
  const std::vector<std::string> openings = read_fens(s.openings);
  if (openings.empty()) {
    std::cerr << "trelwick-datagen: no openings in " << s.openings << "\n";
    return 2;
  }
  std::vector<std::string> openings960;
  if (s.start.chess960_share > 0 && s.openings960 != "random") {
    openings960 = read_fens(s.openings960);
    if (openings960.empty()) {
      std::cerr << "trelwick-datagen: no Chess960 openings in " << s.openings960 << "\n";
      return 2;
    }
  }
  const GameStarts starts(s.start, openings, openings960);
  fs::create_directories(s.out_dir);
  remove_partial_chunks(s);

  start_up();

  if (s.network != "classical") {
    const std::string file = s.network == "default" ? Eval::NNUE::DefaultNetworkName : s.network;
    shared_network = Eval::NNUE::load_network(file, ProgramPaths::of(argv[0]).program_directory);
    if (!shared_network) {
      std::cerr << "trelwick-datagen: cannot load network " << file << "\n";
      return 2;
    }
  }
  if (!agree_with_manifest(s)) return 2;

  if (!s.replay.empty()) {
    Training::DataManifest recorded;
    std::string error;
    Training::read_manifest(s.replay, recorded, error);  // read once already
    if (recorded.chunk_ranges().empty()) {
      std::cerr << "trelwick-datagen: " << s.replay << " records no chunks\n";
      return 2;
    }
    for (const auto& [first, last] : recorded.chunk_ranges()) {
      Settings range = s;
      range.first_chunk = first;
      range.last_chunk = last;
      if (!record_run(range, std::to_string(first) + "-" + std::to_string(last))) return 1;
      if (const int status = run_chunk_range(range, starts)) return status;
    }
    return 0;
  }
  if (s.chunk_range()) {
    if (!record_run(s, std::to_string(s.first_chunk) + "-" + std::to_string(s.last_chunk)))
      return 1;
    return run_chunk_range(s, starts);
  }
  // A run to a number of positions takes chunks in turn as they come: it
  // records the ones it kept when it is done.
  const std::vector<std::uint64_t> before = chunks_present(s);
  if (const int status = run_to_positions(s, starts)) return status;
  std::vector<std::uint64_t> added;
  std::ranges::set_difference(chunks_present(s), before, std::back_inserter(added));
  if (!added.empty() && !record_run(s, Training::chunk_ranges_text(added))) return 1;
  return 0;
}
