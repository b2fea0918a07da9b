// Value types every part of the engine speaks in. The numbering of colours,
// pieces, squares and moves indexes tables everywhere, so it is fixed.
#pragma once

#include <cstdint>
#include <initializer_list>

using Bitboard = std::uint64_t;
using HashKey = std::uint64_t;

enum Color : int { White = 0, Black = 1 };

using PieceKind = int;
constexpr PieceKind NoKind = 0, Pawn = 1, Knight = 2, Bishop = 3, Rook = 4, Queen = 5, King = 6;
// Index 0 of tables indexed by kind doubles as "all pieces".
constexpr PieceKind AllKinds = 0;

// colour * 8 + kind; 0 is an empty square, 8 is never placed.
using Piece = int;
constexpr Piece NoPiece = 0;
constexpr Piece WhitePawn = 1, WhiteKnight = 2, WhiteBishop = 3, WhiteRook = 4, WhiteQueen = 5,
                WhiteKing = 6;
constexpr Piece BlackPawn = 9, BlackKnight = 10, BlackBishop = 11, BlackRook = 12, BlackQueen = 13,
                BlackKing = 14;

// Piece letters indexed by piece code, as written in FEN and board displays.
constexpr const char* PieceLetters = " PNBRQK  pnbrqk";

using Square = int;
// clang-format off
enum : Square {
  SqA1, SqB1, SqC1, SqD1, SqE1, SqF1, SqG1, SqH1,
  SqA2, SqB2, SqC2, SqD2, SqE2, SqF2, SqG2, SqH2,
  SqA3, SqB3, SqC3, SqD3, SqE3, SqF3, SqG3, SqH3,
  SqA4, SqB4, SqC4, SqD4, SqE4, SqF4, SqG4, SqH4,
  SqA5, SqB5, SqC5, SqD5, SqE5, SqF5, SqG5, SqH5,
  SqA6, SqB6, SqC6, SqD6, SqE6, SqF6, SqG6, SqH6,
  SqA7, SqB7, SqC7, SqD7, SqE7, SqF7, SqG7, SqH7,
  SqA8, SqB8, SqC8, SqD8, SqE8, SqF8, SqG8, SqH8,
  NoSquare
};
// clang-format on

using SquareStep = int;
constexpr SquareStep North = 8, South = -8, East = 1, West = -1;
constexpr SquareStep NorthEast = 9, NorthWest = 7, SouthEast = -7, SouthWest = -9;

// Bits 0-5 destination, 6-11 origin, 12-13 promotion kind - 2, 14-15 move kind.
// Castling is encoded as the king taking its own rook.
using Move = int;
constexpr Move MoveNone = 0;   // a1a1
constexpr Move MoveNull = 65;  // b1b1

using MoveKind = int;
constexpr MoveKind NormalMove = 0, Promotion = 1, EnPassant = 2, Castling = 3;

using CastleRights = int;
constexpr CastleRights WhiteKingSide = 1, WhiteQueenSide = 2, BlackKingSide = 4, BlackQueenSide = 8;
constexpr CastleRights KingSideRights = 5, QueenSideRights = 10, WhiteRights = 3, BlackRights = 12,
                       AnyRights = 15;

using Value = int;
constexpr Value ValueZero = 0, ValueDraw = 0;
constexpr Value ValueKnownWin = 10000;
constexpr Value ValueMate = 32000;
constexpr Value ValueInfinite = 32001;
constexpr Value ValueNone = 32002;
constexpr int MaxPly = 246;
constexpr Value ValueMateInMaxPly = ValueMate - MaxPly;
constexpr Value ValueTbWin = ValueMateInMaxPly - 1;
constexpr Value ValueTbWinInMaxPly = ValueTbWin - MaxPly;

constexpr Value PawnValueMg = 126, PawnValueEg = 208;
constexpr Value KnightValueMg = 781, KnightValueEg = 854;
constexpr Value BishopValueMg = 825, BishopValueEg = 915;
constexpr Value RookValueMg = 1276, RookValueEg = 1380;
constexpr Value QueenValueMg = 2538, QueenValueEg = 2682;

// [phase: 0 middle game, 1 end game][piece code]; kings are worth nothing.
// clang-format off
constexpr Value PieceValueTable[2][16] = {
  {0, PawnValueMg, KnightValueMg, BishopValueMg, RookValueMg, QueenValueMg, 0, 0,
   0, PawnValueMg, KnightValueMg, BishopValueMg, RookValueMg, QueenValueMg, 0, 0},
  {0, PawnValueEg, KnightValueEg, BishopValueEg, RookValueEg, QueenValueEg, 0, 0,
   0, PawnValueEg, KnightValueEg, BishopValueEg, RookValueEg, QueenValueEg, 0, 0}};
// clang-format on
constexpr int MidGame = 0, EndGame = 1;

// A middle-game and an end-game value in one integer: eg * 65536 + mg. Adding,
// subtracting and multiplying by an integer act on both halves at once.
using TaperedScore = std::int32_t;

using ScaleFactor = int;
constexpr ScaleFactor ScaleDraw = 0, ScaleNormal = 64, ScaleNone = 255;

using Depth = int;
constexpr Depth DepthQsChecks = 0, DepthQsNoChecks = -1, DepthQsRecaptures = -5, DepthNone = -6;
constexpr Depth DepthOffset = -7;  // stored depths are depth - DepthOffset >= 0

// --- Pure helpers --------------------------------------------------------------

constexpr int sign(int v) { return (v > 0) - (v < 0); }

constexpr Color opposite(Color c) { return static_cast<Color>(c ^ 1); }

constexpr Piece make_piece(Color c, PieceKind k) { return c * 8 + k; }
constexpr PieceKind kind_of(Piece p) { return p & 7; }
constexpr Color color_of(Piece p) { return static_cast<Color>(p >> 3); }
constexpr Piece flip_color(Piece p) { return p ^ 8; }

constexpr int file_of(Square s) { return s & 7; }
constexpr int rank_of(Square s) { return s >> 3; }
constexpr Square make_square(int file, int rank) { return rank * 8 + file; }
constexpr Square relative_square(Color c, Square s) { return s ^ (c * 56); }
constexpr int relative_rank(Color c, int rank) { return rank ^ (c * 7); }
constexpr int relative_rank_of(Color c, Square s) { return relative_rank(c, rank_of(s)); }
constexpr Square mirror_vertical(Square s) { return s ^ 56; }
constexpr SquareStep pawn_push(Color c) { return c == White ? North : South; }

constexpr Move make_move(Square from, Square to) { return from * 64 + to; }
constexpr Move make_special_move(MoveKind kind, Square from, Square to, PieceKind promo = Knight) {
  return kind * 0x4000 + (kind == Promotion ? (promo - 2) * 0x1000 : 0) + from * 64 + to;
}
constexpr Square move_to(Move m) { return m & 63; }
constexpr Square move_from(Move m) { return (m >> 6) & 63; }
constexpr MoveKind move_kind(Move m) { return (m >> 14) & 3; }
constexpr PieceKind promotion_kind(Move m) { return ((m >> 12) & 3) + 2; }
constexpr int from_to(Move m) { return m & 0xFFF; }
// Origin equal to destination marks MoveNone and MoveNull.
constexpr bool is_real_move(Move m) { return move_from(m) != move_to(m); }

constexpr Value mate_in(int ply) { return ValueMate - ply; }
constexpr Value mated_in(int ply) { return ply - ValueMate; }

constexpr TaperedScore make_score(int mg, int eg) {
  return static_cast<TaperedScore>(static_cast<std::uint32_t>(eg) << 16) + mg;
}
constexpr int mg_part(TaperedScore s) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(s)));
}
// Adding 32768 first undoes the borrow a negative middle-game half takes.
constexpr int eg_part(TaperedScore s) {
  return static_cast<std::int16_t>(
      static_cast<std::uint16_t>((static_cast<std::uint32_t>(s) + 0x8000u) >> 16));
}
// Sum with wrap-around: a packed half may borrow from the other, never overflow into UB.
constexpr TaperedScore add_scores(TaperedScore a, TaperedScore b) {
  return static_cast<TaperedScore>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
// Multiplication with wrap-around, so that packed halves never overflow into UB.
constexpr TaperedScore scale_score(TaperedScore s, int k) {
  return static_cast<TaperedScore>(static_cast<std::uint32_t>(s) * static_cast<std::uint32_t>(k));
}
