// What the evaluation keeps for whoever evaluates (a search worker, a tool):
// the caches it probes, the contempt the search set and the network's sums.
// It is handed to every evaluation with the board. It is also a board owner,
// so that one object can own the boards it evaluates and count their nodes.
#pragma once

#include "board/board.h"
#include "evaluation/material.h"
#include "evaluation/network/accumulator_stack.h"
#include "evaluation/pawns.h"

struct EvalOwner : BoardOwner {
  // A worker's tables (eval_caches.h), attached for its life.
  MaterialRecord* material_table = nullptr;
  PawnRecord* pawn_table = nullptr;
  TaperedScore contempt = 0;  // White's point of view
  Eval::NNUE::AccumulatorStack accumulators;

  // The entry of the material a capture left, fetched while the search goes on.
  void prefetch_material(const Board& board) const {
    if (material_table)
      __builtin_prefetch(&material_table[board.material_key() & (MaterialTableEntries - 1)]);
  }
};
