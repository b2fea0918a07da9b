// What the evaluation keeps for the owner of the boards it evaluates: the
// caches it probes, the contempt the search set and the network's sums. Every
// board the evaluation sees is owned by an `EvalOwner`.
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

inline EvalOwner& eval_owner(const Board& board) { return static_cast<EvalOwner&>(*board.owner()); }
