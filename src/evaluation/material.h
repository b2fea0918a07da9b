// What the classical evaluation derives from the piece counts alone, cached per
// worker by material key: game phase, imbalance, endgame rules and the default
// scale factors.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/board.h"
#include "evaluation/endgame.h"

struct EvalOwner;

// Records per worker: few material signatures occur in one search.
constexpr std::size_t MaterialTableEntries = 8192;

struct MaterialRecord {
  HashKey key;
  const EndgameBase<Value>* value_rule;           // replaces the whole evaluation
  const EndgameBase<ScaleFactor>* scale_rule[2];  // by the side the rule favours
  TaperedScore imbalance;                         // White's point of view
  std::int16_t phase;                             // 0 bare endgame .. 128 middle game
  std::uint8_t default_scale[2];

  ScaleFactor scale_factor(const Board& board, Color c) const {
    if (scale_rule[c]) {
      const ScaleFactor sf = (*scale_rule[c])(board);
      if (sf != ScaleNone) return sf;
    }
    return default_scale[c];
  }
};

// The owner's record for the board's material key, filled if needed.
MaterialRecord* probe_material(const Board& board, EvalOwner& owner);

// Phase from the non-pawn material of both sides.
int game_phase(Value non_pawn_material);
