// A worker's own material and pawn tables, zeroed when created and kept for
// the worker's life; attaching them to a board owner lets its boards use them.
#pragma once

#include <cstdlib>
#include <memory>
#include <type_traits>

#include "evaluation/eval_owner.h"
#include "evaluation/material.h"
#include "evaluation/pawns.h"

static_assert(std::is_trivial_v<MaterialRecord> && std::is_trivial_v<PawnRecord>);

struct EvalCaches {
  // calloc: large zeroed blocks come straight from the system, untouched until used.
  EvalCaches()
      : material(static_cast<MaterialRecord*>(
            std::calloc(MaterialTableEntries, sizeof(MaterialRecord)))),
        pawns(static_cast<PawnRecord*>(std::calloc(PawnTableEntries, sizeof(PawnRecord)))) {}

  // False when the system had no memory for them: they must not be attached.
  bool allocated() const { return material && pawns; }

  void attach(EvalOwner& owner) const {
    owner.material_table = material.get();
    owner.pawn_table = pawns.get();
  }

  struct Free {
    void operator()(void* p) const { std::free(p); }
  };
  std::unique_ptr<MaterialRecord, Free> material;
  std::unique_ptr<PawnRecord, Free> pawns;
};
