// Everything that depends on the pawns alone, cached per worker by pawn key:
// structure scores, passed pawns, pawn attacks and spans, blocked pawns, and a
// cache of each king's shelter.
#pragma once

#include <cstddef>

#include "board/board.h"

struct EvalOwner;

// 1.5 MB a worker. A search meets few pawn structures, and every worker has
// its own table: at 131072 entries (12 MB) eight workers' tables crowded the
// shared cache and each first write of a page cost a fault that stopped every
// core of the process, which held Threads 8 to 6.8 times one thread's nps.
constexpr std::size_t PawnTableEntries = 16384;

struct PawnRecord {
  HashKey key;
  TaperedScore structure[2];
  Bitboard passers[2];
  Bitboard pawn_attacks[2];
  Bitboard advance_attacks[2];  // attacked now or after advancing
  Square shelter_king[2];
  TaperedScore shelter_score[2];
  CastleRights shelter_castling[2];
  int jammed_count;

  // The shelter of `us`'s king, recomputed when the king or its rights moved on.
  TaperedScore shelter(Color us, const Board& board) {
    if (shelter_king[us] == board.king_square(us) &&
        shelter_castling[us] ==
            (board.castling_rights() & (us == White ? WhiteRights : BlackRights)))
      return shelter_score[us];
    return compute_shelter_score(us, board);
  }
  TaperedScore compute_shelter_score(Color us, const Board& board);
  TaperedScore shelter_at(Color us, const Board& board, Square king) const;
};

// The owner's record for the board's pawn key, filled if needed.
PawnRecord* probe_pawns(const Board& board, EvalOwner& owner);
