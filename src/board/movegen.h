// Pseudo-legal move generation by kind, and the legal move list. The order in
// which moves are written is fixed: it orders equal-scored moves in the search
// and the lines of perft.
#pragma once

#include "board/board.h"

enum GenerationKind { Captures, Quiets, QuietChecks, Evasions, NonEvasions, Legal };

struct ScoredMove {
  Move move;
  int score;
};

constexpr int MaxMoves = 256;

// Writes the moves of `Kind` for the side to move from `out` on; returns the end.
template <GenerationKind Kind>
ScoredMove* generate_moves(const Board& board, ScoredMove* out);

inline ScoredMove* generate_moves(const Board& board, GenerationKind kind, ScoredMove* out) {
  switch (kind) {
    case Captures:
      return generate_moves<Captures>(board, out);
    case Quiets:
      return generate_moves<Quiets>(board, out);
    case QuietChecks:
      return generate_moves<QuietChecks>(board, out);
    case Evasions:
      return generate_moves<Evasions>(board, out);
    case NonEvasions:
      return generate_moves<NonEvasions>(board, out);
    case Legal:
      return generate_moves<Legal>(board, out);
  }
  return out;
}

struct MoveList {
  ScoredMove moves[MaxMoves];
  ScoredMove* last = moves;

  const ScoredMove* begin() const { return moves; }
  const ScoredMove* end() const { return last; }
  int size() const { return static_cast<int>(last - moves); }
};

class LegalMoveList : public MoveList {
 public:
  explicit LegalMoveList(const Board& board) { last = generate_moves<Legal>(board, moves); }

  bool contains(Move m) const {
    for (const ScoredMove& sm : *this)
      if (sm.move == m) return true;
    return false;
  }
};
