#include "shell/command_loop.h"

#include <cstdio>
#include <iostream>
#include <sstream>

#include "board/clock.h"
#include "board/console.h"
#include "board/notation.h"
#include "evaluation/evaluate.h"
#include "evaluation/network/network.h"
#include "search/search_settings.h"
#include "search/thread.h"
#include "shell/bench.h"
#include "shell/engine_info.h"
#include "shell/options.h"
#include "tablebases/probe.h"

namespace {

constexpr std::string_view StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

std::string rest_of(std::istringstream& in) {
  std::string rest;
  std::getline(in >> std::ws, rest);
  return rest;
}

bool chess960_option() {
  auto it = Options.find("UCI_Chess960");
  return it != Options.end() && it->second.as_number() != 0;
}

}  // namespace

CommandLoop::CommandLoop() {
  caches_.attach(owner_);
  states_ = std::make_unique<BoardStateList>();
  board_.set_from_fen(StartFen, false, states_->root(), states_->before_root(), &owner_);
}

void CommandLoop::run(int argc, char** argv) {
  std::string command;
  for (int i = 1; i < argc; ++i) command += std::string(argv[i]) + " ";
  if (argc > 1) {
    execute(command);
    return;
  }
  do {
    if (!std::getline(std::cin, command)) command = "quit";
  } while (execute(command));
}

bool CommandLoop::execute(const std::string& line) {
  std::istringstream in(line);
  std::string token;
  in >> token;

  if (token == "quit" || token == "stop") {
    Workers.stop = true;
  } else if (token == "ponderhit") {
    Workers.main()->pondering = false;  // the search goes on as a normal one
  } else if (token == "uci") {
    write_reply("id name " + identity_text(true) + "\n" + option_listing(Options) + "\nuciok");
  } else if (token == "setoption") {
    handle_setoption(Options, rest_of(in));
  } else if (token == "go") {
    go(rest_of(in));
  } else if (token == "position") {
    position(rest_of(in));
  } else if (token == "ucinewgame") {
    clear_for_new_game(syzygy_path(Options));
  } else if (token == "isready") {
    write_reply("readyok");
  } else if (token == "flip") {
    flip();
  } else if (token == "d") {
    display();
  } else if (token == "bench") {
    run_bench(*this, rest_of(in));
  } else if (token == "eval") {
    eval();
  } else if (token == "compiler") {
    write_reply(build_report());
  } else {
    write_reply("Unknown command: " + line);
  }
  return token != "quit";
}

bool CommandLoop::set_position(std::string_view fen) {
  // Try the position on the side first, so a FEN the engine cannot take leaves
  // the current game untouched.
  auto states = std::make_unique<BoardStateList>();
  Board candidate;
  candidate.set_from_fen(fen, chess960_option(), states->root(), states->before_root(), &owner_);
  if (const char* problem = position_problem(candidate)) {
    write_reply(std::string("info string Invalid position: ") + problem);
    return false;
  }
  states_ = std::move(states);
  board_ = candidate;
  return true;
}

void CommandLoop::position(std::string_view args) {
  std::istringstream in{std::string(args)};
  std::string token, fen;
  in >> token;
  if (token == "startpos") {
    fen = StartFen;
    in >> token;  // "moves"
  } else if (token == "fen") {
    while (in >> token && token != "moves") fen += token + " ";
  } else {
    return;
  }
  if (!set_position(fen)) return;

  while (in >> token) {
    const Move m = parse_move(board_, token);
    if (m == MoveNone) break;
    board_.play_move(m, *states_->push());
  }
}

GoLimits parse_go(const Board& board, std::string_view args, bool& ponder) {
  GoLimits limits;
  limits.start_time = now_ms();
  ponder = false;
  std::istringstream in{std::string(args)};
  std::string token;
  while (in >> token) {
    if (token == "searchmoves") {
      while (in >> token) limits.search_moves.push_back(parse_move(board, token));
    } else if (token == "wtime") {
      in >> limits.time_left[White];
    } else if (token == "btime") {
      in >> limits.time_left[Black];
    } else if (token == "winc") {
      in >> limits.increment[White];
    } else if (token == "binc") {
      in >> limits.increment[Black];
    } else if (token == "nodes") {
      in >> limits.node_limit;
    } else if (token == "movetime") {
      in >> limits.move_time;
    } else if (token == "movestogo") {
      in >> limits.moves_to_go;
    } else if (token == "depth") {
      in >> limits.depth_limit;
    } else if (token == "mate") {
      in >> limits.mate_in;
    } else if (token == "perft") {
      in >> limits.perft_depth;
    } else if (token == "infinite") {
      limits.infinite = 1;
    } else if (token == "ponder") {
      ponder = true;
    }
  }
  return limits;
}

void CommandLoop::go(std::string_view args) {
  bool ponder = false;
  const GoLimits limits = parse_go(board_, args, ponder);
  search_settings = settings_from_options(Options);
  Workers.launch(board_, states_, limits, ponder);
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

  if (Tablebases::max_pieces >= count_bits(board_.occupancy()) && !board_.castling_rights()) {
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
    const int wdl = Tablebases::probe_wdl(fresh, wdl_status);
    const int dtz = Tablebases::probe_dtz(fresh, dtz_status);
    const char* const words[5] = {"Loss", "Blessed loss", "Draw", "Cursed win", "Win"};
    char line[96];
    std::snprintf(line, sizeof line, "\nTablebases WDL: %4s (%s)",
                  wdl >= -2 && wdl <= 2 ? words[wdl + 2] : "None", status_word(wdl_status));
    text += line;
    std::snprintf(line, sizeof line, "\nTablebases DTZ: %4d (%s)", dtz, status_word(dtz_status));
    text += line;
  }
  write_reply(text);
}

void CommandLoop::flip() { set_position(mirror_fen(board_.to_fen())); }

void CommandLoop::eval() {
  Eval::NNUE::require_network(Options.find("EvalFile")->second.as_text());
  // A fresh copy, so that the report does not depend on the game's history.
  BoardStateList states;
  Board board;
  board.set_from_fen(board_.to_fen(), chess960_option(), states.root(), states.before_root(),
                     &owner_);
  std::string text = "\n";
  text += Eval::eval_report(board);
  write_reply(text);
}
