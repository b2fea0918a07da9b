// Random legal placements of a set of pieces, shared by the tablebase tests
// and the tablebase fuzz harness (which links no test library).
#pragma once

#include <random>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/notation.h"
#include "evaluation/eval_owner.h"

// `n` positions of `pieces` (FEN letters, white in upper case) with no pawn on
// a first or last rank and no castling, alternately with each side to move;
// the same for the same seed.
inline std::vector<std::string> random_positions(const std::string& pieces, int n, unsigned seed) {
  std::vector<std::string> out;
  std::mt19937 rng(seed);
  while (static_cast<int>(out.size()) < n) {
    char board[64] = {};
    bool ok = true;
    for (char pc : pieces) {
      const int s = static_cast<int>(rng() % 64);
      if (board[s] || ((pc == 'P' || pc == 'p') && (s < 8 || s >= 56))) ok = false;
      board[s] = pc;
    }
    if (!ok) continue;
    const std::string fen = placement_text(board) + (out.size() % 2 ? " b - - 0 1" : " w - - 0 1");
    BoardStateList states;
    EvalOwner owner;
    Board b;
    b.set_from_fen(fen, false, states.root(), states.before_root(), &owner);
    if (!position_problem(b)) out.push_back(fen);
  }
  return out;
}
