// A worker's own material and pawn tables, zeroed when created and kept for
// the worker's life; attaching them to a board owner lets its boards use them.
#pragma once

#include <memory>

#include "board/board_state.h"
#include "evaluation/material.h"
#include "evaluation/pawns.h"

struct EvalCaches {
  EvalCaches()
      : material(new MaterialRecord[MaterialTableEntries]()),
        pawns(new PawnRecord[PawnTableEntries]()) {}

  void attach(BoardOwner& owner) const {
    owner.material_table = material.get();
    owner.pawn_table = pawns.get();
    owner.material_record_size = sizeof(MaterialRecord);
  }

  std::unique_ptr<MaterialRecord[]> material;
  std::unique_ptr<PawnRecord[]> pawns;
};
