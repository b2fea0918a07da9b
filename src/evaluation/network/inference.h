// Network inference: HalfKP accumulators kept by an evaluation owner and updated
// from the pieces each move changed, then two clipped hidden layers and one
// output, all in integers.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "evaluation/network/network.h"

struct EvalOwner;

namespace Eval::NNUE {

// Feature number of a non-king piece seen from `perspective`.
int feature_index(Color perspective, Square own_king, Piece pc, Square s);

// Brings one perspective of the current state's accumulator in the owner's
// stack up to date, from an earlier state when that is cheaper than a rebuild.
void update_accumulator(const Network& network, const Board& board, EvalOwner& owner,
                        Color perspective);

// The current state's values for `perspective`, or nullptr while they are not
// computed; whether a state of the board's chain has its values.
const std::int16_t* accumulator_values(const Board& board, const EvalOwner& owner,
                                       Color perspective);
bool accumulator_ready(const EvalOwner& owner, const BoardState& state, Color perspective);

// Both accumulators clipped to 0..127, the side to move's half first.
void transform_features(const Board& board, const EvalOwner& owner, std::uint8_t* out);

// The network's value for the side to move.
Value network_value(const Network& network, const Board& board, EvalOwner& owner);

// One perspective's accumulator from the biases and the rows of all pieces,
// with the scalar kernels: what every update must arrive at.
void reference_accumulator(const Network& network, const Board& board, Color perspective,
                           std::int16_t* values);

// The same value from plain loops, with the accumulators computed afresh from
// the pieces (the board's own are left alone); every kernel path must agree.
Value network_value_reference(const Network& network, const Board& board);

}  // namespace Eval::NNUE
