#include "shell/command_loop.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <sstream>
#include <vector>

#include "base/clock.h"
#include "board/notation.h"
#include "evaluation/evaluate.h"
#include "search/worker_pool.h"
#include "shell/bench.h"
#include "shell/engine.h"
#include "shell/engine_info.h"
#include "shell/input_lines.h"
#include "shell/options.h"
#include "tablebases/probe.h"

namespace {

constexpr std::string_view StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

std::string rest_of(std::istringstream& in) {
  std::string rest;
  std::getline(in >> std::ws, rest);
  return rest;
}

}  // namespace

CommandLoop::CommandLoop(Engine& engine) : engine_(engine) {
  caches_.attach(owner_);
  states_ = std::make_unique<BoardStateList>();
  board_.set_from_fen(StartFen, false, states_->root(), states_->before_root(), &owner_);
}

CommandLoop::~CommandLoop() {
  if (bench_.joinable()) stop_job();
}

bool CommandLoop::run(int argc, char** argv) {
  std::string command;
  for (int i = 1; i < argc; ++i) command += std::string(argv[i]) + " ";
  if (argc > 1) {
    execute(command);
    wait_until_idle();
    return succeeded();
  }
  InputLines input;
  on_end([&input] { input.interrupt(); });
  do {
    if (!input.next(command)) {
      // Piped input ends long before a count or a benchmark does; both end by
      // themselves, so they are finished first. A search is stopped by "quit".
      if (bench_.joinable()) bench_.join();
      if (counting_) engine_.pool().wait_idle();
      command = "quit";
    }
  } while (execute(command));
  wait_until_idle();  // the benchmark's thread may still be calling on_end's notice
  on_end(nullptr);
  return !ended_;
}

bool must_stop_first(std::string_view token, bool bench_running) {
  // These change what a running search reads, or reallocate what it uses
  // (every option is read by the search, the evaluation, the time manager or
  // a handler that rebuilds something), or start a search of their own.
  static constexpr std::string_view Changers[] = {"setoption", "ucinewgame", "position", "go",
                                                  "bench",     "eval",       "flip"};
  // These read the position and the option table, which only a benchmark
  // rewrites while it runs.
  static constexpr std::string_view Readers[] = {"d", "uci"};
  // Everything else ("stop", "quit", "ponderhit", "isready", "compiler" and
  // unknown words) touches nothing a search uses and acts at once.
  for (std::string_view t : Changers)
    if (token == t) return true;
  for (std::string_view t : Readers)
    if (token == t) return bench_running;
  return false;
}

bool CommandLoop::execute(const std::string& line) {
  // A search's clock starts when its "go" is read: the wait for the search
  // before it is spent on the engine's time too.
  const std::int64_t read_at = now_ms();
  if (ended_) return false;
  engine_.log().input(line);
  std::istringstream in(line);
  std::string token;
  in >> token;
  if (must_stop_first(token, bench_running())) stop_job();
  last_ok_ = perform(line, read_at);
  return token != "quit" && !ended_;
}

void CommandLoop::stop_job() {
  bench_cancel_ = true;  // before the stop: see run_bench
  engine_.pool().stop = true;
  if (bench_.joinable()) bench_.join();
  engine_.pool().wait_idle();
  bench_cancel_ = false;
}

void CommandLoop::wait_until_idle() {
  if (bench_.joinable()) bench_.join();
  engine_.pool().wait_idle();
}

bool CommandLoop::bench_running() const {
  return Platform::HasThreads ? bench_.joinable() : !bench_done_;
}

bool CommandLoop::must_wait(const std::string& line) {
  std::istringstream in(line);
  std::string token;
  in >> token;
  if (!must_stop_first(token, bench_running())) return false;
  bench_cancel_ = true;  // as stop_job, which runs once the line's turn comes
  engine_.pool().stop = true;
  return true;
}

bool CommandLoop::finishing_by_itself() {
  if (bench_running() && !bench_done_) return true;  // without threads, inside the "bench" call
  if (!counting_) return false;
  return engine_.pool().searching();
}

bool CommandLoop::perform(const std::string& line, std::int64_t read_at) {
  std::istringstream in(line);
  std::string token;
  in >> token;

  if (token == "quit" || token == "stop") {
    bench_cancel_ = true;  // a benchmark ends with the search it is running
    engine_.pool().stop = true;
  } else if (token == "ponderhit") {
    // A benchmark never ponders, and it may be rebuilding the workers.
    if (!bench_running())
      engine_.pool().main()->pondering = false;  // the search goes on as a normal one
  } else if (token == "uci") {
    engine_.reply("id name " + identity_text(true) + "\n" + option_listing(engine_.options()) +
                  "\nuciok");
  } else if (token == "setoption") {
    return handle_setoption(engine_.options(), rest_of(in),
                            [this](std::string_view text) { engine_.reply(text); });
  } else if (token == "go") {
    return go(rest_of(in), read_at);
  } else if (token == "position") {
    return position(rest_of(in));
  } else if (token == "ucinewgame") {
    engine_.clear_for_new_game();
  } else if (token == "isready") {
    engine_.reply("readyok");
  } else if (token == "flip") {
    return flip();
  } else if (token == "d") {
    display();
  } else if (token == "bench") {
    return start_bench(rest_of(in));
  } else if (token == "eval") {
    return eval();
  } else if (token == "compiler") {
    engine_.reply(build_report());
  } else {
    engine_.reply("Unknown command: " + line);
    return false;
  }
  return true;
}

bool CommandLoop::start_bench(std::string_view args) {
  std::vector<std::string> list = bench_commands(args, board_.to_fen());
  if (list.empty()) return false;  // the reason has been written
  if (bench_.joinable()) bench_.join();
  bench_cancel_ = false;
  bench_ok_ = true;
  bench_done_ = false;
  if constexpr (!Platform::HasThreads) {
    // Runs on the host's thread, whose turns (see poll_clock) let "stop" in.
    bench_ok_ = run_bench(*this, list).has_value();
    bench_done_ = true;
    return true;
  }
  // On its own thread, so that this one goes on reading "stop" and "isready".
  bench_ = std::thread([this, list = std::move(list)] {
    bench_ok_ = run_bench(*this, list).has_value();
    bench_done_ = true;
  });
  return true;
}

bool CommandLoop::set_position(std::string_view fen) {
  // Try the position on the side first, so a FEN the engine cannot take leaves
  // the current game untouched; but until a good one comes, nothing is searched.
  auto states = std::make_unique<BoardStateList>();
  Board candidate;
  const char* problem = fen_text_problem(fen);
  if (!problem) {
    candidate.set_from_fen(fen, engine_.chess960, states->root(), states->before_root(), &owner_);
    problem = position_problem(candidate);
  }
  if (problem) {
    engine_.reply(std::string("info string Invalid position: ") + problem);
    position_valid_ = false;
    return false;
  }
  states_ = std::move(states);
  board_ = candidate;
  position_valid_ = true;
  return true;
}

bool CommandLoop::end_engine() {
  ended_ = true;
  if (end_notice_) end_notice_();
  return false;
}

bool CommandLoop::have_position(const char* what) {
  if (position_valid_) return true;
  engine_.reply(std::string("info string No position to ") + what +
                ": the last one given was invalid");
  return false;
}

bool CommandLoop::position(std::string_view args) {
  std::istringstream in{std::string(args)};
  std::string token, fen;
  in >> token;
  if (token == "startpos") {
    fen = StartFen;
    in >> token;  // "moves"
  } else if (token == "fen") {
    while (in >> token && token != "moves") fen += token + " ";
  } else {
    return false;
  }
  if (!set_position(fen)) return false;

  while (in >> token) {
    const Move m = parse_move(board_, token);
    if (m == MoveNone) {
      // The moves before it stand: the user interface is told where its game and ours part.
      engine_.reply("info string Illegal move " + token +
                    ": it and the moves after it are ignored");
      return false;
    }
    board_.play_move(m, *states_->push());
  }
  return true;
}

namespace {

// A "go" parameter that takes a number, and the range the number is brought into.
struct NumberField {
  const char* name;
  std::int64_t min, max;
  void (*store)(GoLimits&, std::int64_t);
};

// A clock time given is at least 1 ms: zero would mean that there is no clock.
const NumberField NumberFields[] = {
    {"wtime", 1, GoRange::MaxTime, [](GoLimits& l, std::int64_t v) { l.time_left[White] = v; }},
    {"btime", 1, GoRange::MaxTime, [](GoLimits& l, std::int64_t v) { l.time_left[Black] = v; }},
    {"winc", 0, GoRange::MaxTime, [](GoLimits& l, std::int64_t v) { l.increment[White] = v; }},
    {"binc", 0, GoRange::MaxTime, [](GoLimits& l, std::int64_t v) { l.increment[Black] = v; }},
    {"movetime", 1, GoRange::MaxTime, [](GoLimits& l, std::int64_t v) { l.move_time = v; }},
    {"nodes", 1, GoRange::MaxNodes, [](GoLimits& l, std::int64_t v) { l.node_limit = v; }},
    {"movestogo", 0, GoRange::MaxMovesToGo,
     [](GoLimits& l, std::int64_t v) { l.moves_to_go = static_cast<int>(v); }},
    {"depth", 1, MaxPly, [](GoLimits& l, std::int64_t v) { l.depth_limit = static_cast<int>(v); }},
    {"mate", 1, MaxPly, [](GoLimits& l, std::int64_t v) { l.mate_in = static_cast<int>(v); }},
    {"perft", 1, MaxPly, [](GoLimits& l, std::int64_t v) { l.perft_depth = static_cast<int>(v); }},
};

// The whole number a word begins with, brought into [min, max]; false when
// the word begins with none.
bool read_number(const std::string& word, std::int64_t min, std::int64_t max, std::int64_t& value) {
  const char* begin = word.c_str();
  char* end = nullptr;
  const long long number = std::strtoll(begin, &end, 10);  // saturates on overflow
  if (end == begin) return false;
  value = std::clamp<std::int64_t>(number, min, max);
  return true;
}

}  // namespace

namespace {

bool is_go_keyword(const std::string& word) {
  if (word == "searchmoves" || word == "infinite" || word == "ponder") return true;
  for (const NumberField& field : NumberFields)
    if (word == field.name) return true;
  return false;
}

}  // namespace

GoLimits parse_go(const Board& board, std::string_view args, bool& ponder,
                  std::vector<std::string>* notes) {
  GoLimits limits;
  limits.start_time = now_ms();
  ponder = false;
  std::istringstream in{std::string(args)};
  const std::vector<std::string> words{std::istream_iterator<std::string>(in), {}};
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& token = words[i];
    if (token == "searchmoves") {
      // The list ends at the next parameter, so a clock after it still counts.
      bool listed = false;
      for (; i + 1 < words.size() && !is_go_keyword(words[i + 1]); ++i) {
        listed = true;
        const Move m = parse_move(board, words[i + 1]);
        if (m != MoveNone)
          limits.search_moves.push_back(m);
        else if (notes)
          notes->push_back("Ignored searchmoves word " + words[i + 1] + ": not a legal move");
      }
      // Moves were asked for and none is legal: an empty list would mean every move.
      if (listed && limits.search_moves.empty()) {
        limits.search_moves.push_back(MoveNone);
        if (notes) notes->push_back("No legal move among the searchmoves: nothing to search");
      }
    } else if (token == "infinite") {
      limits.infinite = 1;
    } else if (token == "ponder") {
      ponder = true;
    } else {
      for (const NumberField& field : NumberFields) {
        std::int64_t value;
        if (token != field.name) continue;
        // A value word that is no number is read again as the next parameter.
        if (i + 1 < words.size() && read_number(words[i + 1], field.min, field.max, value)) {
          field.store(limits, value);
          ++i;
        }
        break;
      }
    }
  }
  return limits;
}

bool CommandLoop::go(std::string_view args, std::int64_t read_at) {
  SearchJob job;
  std::vector<std::string> notes;
  job.limits = parse_go(board_, args, job.ponder, &notes);
  for (const std::string& note : notes) engine_.reply("info string " + note);
  if (read_at) job.limits.start_time = read_at;
  const bool perft = job.limits.perft_depth;
  if (!have_position(perft ? "count" : "search")) {
    if (!perft) engine_.reply("bestmove (none)");
    return false;
  }
  // The network the options ask for must be there before any worker evaluates.
  if (!perft && !engine_.check_network()) return end_engine();
  // No search runs now: the options are the ones this search reads.
  job.settings = settings_from_options(engine_.options());
  job.network = engine_.network().in_use();
  job.reporter = &engine_.reporter();
  engine_.reporter().show_wdl(job.settings.show_wdl);
  counting_ = perft;
  engine_.pool().launch(board_, states_, std::move(job));
  return true;
}

void CommandLoop::display() {
  const std::string separator = "\n +---+---+---+---+---+---+---+---+\n";
  std::string text = separator;
  for (int rank = 7; rank >= 0; --rank) {
    for (int file = 0; file <= 7; ++file) {
      text += " | ";
      text += PieceLetters[board_.piece_at(make_square(file, rank))];
    }
    text += " | " + std::to_string(rank + 1) + separator;
  }
  text += "   a   b   c   d   e   f   g   h\n";
  text += "\nFen: " + board_.to_fen();
  char key[17];
  std::snprintf(key, sizeof key, "%016llX", static_cast<unsigned long long>(board_.lookup_key()));
  text += "\nKey: " + std::string(key);
  text += "\nCheckers: ";
  for (Bitboard b = board_.checkers(); b;) text += square_text(pop_lowest(b)) + " ";

  if (engine_.tablebases().max_pieces() >= count_bits(board_.occupancy()) &&
      !board_.castling_rights()) {
    BoardStateList states;
    Board fresh;
    fresh.set_from_fen(board_.to_fen(), board_.chess960(), states.root(), states.before_root(),
                       &owner_);
    auto status_word = [](TbProbeStatus s) {
      return s == TbFailed      ? "Failed"
             : s == TbSuccess   ? "Success"
             : s == TbOtherSide ? "Probed opponent side"
                                : "Best move zeroes DTZ";
    };
    TbProbeStatus wdl_status, dtz_status;
    const int wdl = Tablebases::probe_wdl(engine_.tablebases(), fresh, wdl_status);
    const int dtz = Tablebases::probe_dtz(engine_.tablebases(), fresh, dtz_status);
    const char* const words[5] = {"Loss", "Blessed loss", "Draw", "Cursed win", "Win"};
    char line[96];
    std::snprintf(line, sizeof line, "\nTablebases WDL: %4s (%s)",
                  wdl >= -2 && wdl <= 2 ? words[wdl + 2] : "None", status_word(wdl_status));
    text += line;
    std::snprintf(line, sizeof line, "\nTablebases DTZ: %4d (%s)", dtz, status_word(dtz_status));
    text += line;
  }
  engine_.reply(text);
}

bool CommandLoop::flip() {
  return have_position("flip") && set_position(mirror_fen(board_.to_fen()));
}

bool CommandLoop::eval() {
  if (!have_position("evaluate")) return false;
  if (!engine_.check_network()) return end_engine();
  // A fresh copy, so that the report does not depend on the game's history.
  BoardStateList states;
  Board board;
  board.set_from_fen(board_.to_fen(), engine_.chess960, states.root(), states.before_root(),
                     &owner_);
  owner_.accumulators.forget();  // the network may have changed since the last report
  std::string text = "\n";
  text += Eval::eval_report(board, owner_, engine_.network().in_use());
  engine_.reply(text);
  return true;
}
