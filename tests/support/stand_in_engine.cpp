// A stand-in UCI engine for the match tool's tests: it answers at once with
// a legal move picked by the position's hash (so its games repeat exactly),
// and misbehaves on demand from the Nth move of each game on:
//   --crash-at N     ends without a word
//   --hang-at N      stops reading and answering, "stop" included
//   --illegal-at N   answers a move that is not legal
//   --slow-at N      answers only after --slow-ms (default 500 ms)
//   --no-uciok       never finishes the handshake
//   --wrong-castling writes castling in the other notation than asked
//   --score CP       reports this score (from its own side) with every move
//   --name NAME      its "id name"
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "board/board.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/tables.h"
#include "evaluation/eval_owner.h"

namespace {

constexpr int Never = 1 << 30;
constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

struct Behaviour {
  int crash_at = Never, hang_at = Never, illegal_at = Never, slow_at = Never;
  int slow_ms = 500;
  bool uciok = true, wrong_castling = false, has_score = false;
  int score = 0;
  std::string name = "stand-in";
};

Behaviour read_arguments(int argc, char** argv) {
  Behaviour b;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto number = [&]() { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
    if (a == "--crash-at") b.crash_at = number();
    if (a == "--hang-at") b.hang_at = number();
    if (a == "--illegal-at") b.illegal_at = number();
    if (a == "--slow-at") b.slow_at = number();
    if (a == "--slow-ms") b.slow_ms = number();
    if (a == "--no-uciok") b.uciok = false;
    if (a == "--wrong-castling") b.wrong_castling = true;
    if (a == "--score") b.score = number(), b.has_score = true;
    if (a == "--name" && i + 1 < argc) b.name = argv[++i];
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  const Behaviour b = read_arguments(argc, argv);
  // Only the board: the evaluation's tables would cost every start (and a
  // crashing stand-in starts once a game).
  init_board_tables();
  bool chess960 = false;
  auto states = std::make_unique<BoardStateList>();
  EvalOwner owner;
  Board board;
  board.set_from_fen(StartFen, false, states->root(), states->before_root(), &owner);
  int game_moves = 0;  // this game's moves after the position's FEN
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "uci") {
      std::cout << "id name " << b.name << "\noption name UCI_Chess960 type check default false\n"
                << "option name Hash type spin default 1 min 1 max 16" << std::endl;
      if (b.uciok) std::cout << "uciok" << std::endl;
    } else if (command == "isready") {
      std::cout << "readyok" << std::endl;
    } else if (command == "setoption") {
      chess960 |= line == "setoption name UCI_Chess960 value true";
    } else if (command == "position") {
      std::string word, fen;
      in >> word;
      if (word == "startpos") {
        fen = StartFen;
        in >> word;
      } else {
        for (int field = 0; in >> word && word != "moves";) fen += (field++ ? " " : "") + word;
      }
      states = std::make_unique<BoardStateList>();
      board.set_from_fen(fen, chess960, states->root(), states->before_root(), &owner);
      game_moves = 0;
      for (std::string move; in >> move; ++game_moves)
        board.play_move(parse_move(board, move), *states->push());
    } else if (command == "go") {
      const int ours = game_moves / 2 + 1;  // this side's move number in the game
      if (ours >= b.crash_at) return 3;
      if (ours >= b.hang_at) std::this_thread::sleep_for(std::chrono::hours(1));
      if (ours >= b.slow_at) std::this_thread::sleep_for(std::chrono::milliseconds(b.slow_ms));
      LegalMoveList moves(board);
      std::string text = "0000";
      if (moves.size()) {
        Move m = moves.begin()[board.key() % static_cast<unsigned>(moves.size())].move;
        if (b.wrong_castling)
          for (const ScoredMove& sm : moves)
            if (move_kind(sm.move) == Castling) m = sm.move;
        text = format_move(m, b.wrong_castling ? !chess960 : chess960);
      }
      if (ours >= b.illegal_at) text = "a1a1";
      if (b.has_score) std::cout << "info depth 1 score cp " << b.score << std::endl;
      std::cout << "bestmove " << text << std::endl;
    } else if (command == "quit") {
      return 0;
    }
  }
  return 0;
}
