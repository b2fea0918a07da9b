// Records every part of the search shares: node kinds, the per-ply frame and
// the root candidate with its score and principal variation.
#pragma once

#include <cstdint>
#include <vector>

#include "board/types.h"

enum NodeKind { Pv, NonPv };

using PairRow = std::int16_t[16][64];

struct PlyFrame {
  Move* pv_line;
  PairRow* pair_row;
  int ply;
  Move current_move;
  Move excluded_move;
  Move killers[2];
  Value static_eval;
  int stat_score;
  int move_count;
  bool in_check;
  bool tt_pv;
  bool tt_hit;
};

// Frames before the root that nodes may read (up to seven plies back).
constexpr int FramesBeforeRoot = 7;
constexpr int FrameCount = MaxPly + 10;

struct RootCandidate {
  explicit RootCandidate(Move m) : pv(1, m) {}

  // Better first; equal scores fall back to the previous iteration's.
  bool operator<(const RootCandidate& other) const {
    return score != other.score ? score > other.score : previous_score > other.previous_score;
  }
  bool operator==(Move m) const { return pv[0] == m; }

  Value score = -ValueInfinite;
  Value previous_score = -ValueInfinite;
  int sel_depth = 0;
  int tb_rank = 0;
  Value tb_score = 0;
  std::vector<Move> pv;
};

using RootCandidates = std::vector<RootCandidate>;
