// Hand-written rules for material configurations the general evaluation
// judges badly: a value rule gives the whole value, a scaling rule pulls the
// end-game half toward a draw. Rules are found by material key.
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "board/board.h"

enum EndgameCode {
  // Value rules
  KNNK = 1,
  KNNKP,
  LoneKingMate,
  KBNK,
  KPK,
  KRKP,
  KRKB,
  KRKN,
  KQKP,
  KQKR,
  // Scaling rules
  BishopPawnsScale = 12,
  QueenVsRookPawnsScale,
  KRPKR,
  KRPKB,
  KRPPKRP,
  PawnsVsKingScale,
  KBPKB,
  KBPPKB,
  KBPKN,
  PawnVsPawnScale
};

// A scaling rule's answer when none of its patterns applies.
constexpr ScaleFactor ScaleNoDecision = ScaleNone;

template <typename T>
struct EndgameBase {
  explicit EndgameBase(Color strong) : strong_side(strong), weak_side(opposite(strong)) {}
  virtual ~EndgameBase() = default;
  // Value rules answer from the side to move's point of view; scaling rules
  // for the strong side.
  virtual T operator()(const Board& board) const = 0;

  const Color strong_side, weak_side;
};

template <EndgameCode Code,
          typename T = std::conditional_t<(Code < BishopPawnsScale), Value, ScaleFactor>>
struct Endgame : EndgameBase<T> {
  explicit Endgame(Color strong) : EndgameBase<T>(strong) {}
  T operator()(const Board& board) const override;
};

namespace EndgameRegistry {
// Registers every named rule for both strong sides; needs the board tables.
void init();
const EndgameBase<Value>* lookup_value(HashKey material_key);
const EndgameBase<ScaleFactor>* lookup_scale(HashKey material_key);
}  // namespace EndgameRegistry

// The material key of a configuration named like "KRPKR" with `strong` owning
// the pieces before the second K.
HashKey material_key_of_name(const std::string& name, Color strong);
// The FEN that material_key_of_name sets up (placement is arbitrary).
std::string fen_of_material_name(const std::string& name, Color strong);

// Rules the material table attaches by its own tests, one per strong side.
namespace GenericEndgames {
extern const Endgame<LoneKingMate> lone_king_mate[2];
extern const Endgame<BishopPawnsScale> bishop_pawns[2];
extern const Endgame<QueenVsRookPawnsScale> queen_vs_rook_pawns[2];
extern const Endgame<PawnsVsKingScale> pawns_vs_king[2];
extern const Endgame<PawnVsPawnScale> pawn_vs_pawn[2];
}  // namespace GenericEndgames
