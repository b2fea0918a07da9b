/*
 * Turns a position into the network's value. For each perspective, update_accumulator brings the
 * first-layer sums of the current state up to date, by replaying recent moves or by a rebuild; the
 * hidden layers then read both halves, the side to move's first, and output_layer makes the value.
 * The sums live in the owner's stack, where a slot counts as valid only while it carries the
 * state's key. The reference functions repeat the work from the pieces with scalar kernels and
 * leave that stack alone.
 */
#include "evaluation/network/inference.h"

#include <algorithm>

#include "evaluation/eval_owner.h"
#include "evaluation/network/kernels.h"
#include "evaluation/network/network.h"

namespace Eval::NNUE {

namespace {

// [perspective][piece code]: own pieces from 1, the opponent's from 65.
// clang-format off
constexpr int FeatureBase[2][16] = {
  {0, 1, 129, 257, 385, 513, 641, 0, 0, 65, 193, 321, 449, 577, 705, 0},
  {0, 65, 193, 321, 449, 577, 705, 0, 0, 1, 129, 257, 385, 513, 641, 0}};
// clang-format on

void collect(const DirtyPieces& d, Color p, Square king, FeatureList& removed, FeatureList& added) {
  for (int i = 0; i < d.count; ++i) {
    // Kings have no feature of their own; a move of the other side's king therefore changes no row
    // here.
    if (kind_of(d.piece[i]) == King) continue;
    // A piece without an origin square only adds a row, one without a destination only removes
    // one.
    if (d.from[i] != NoSquare) removed.add(feature_index(p, king, d.piece[i], d.from[i]));
    if (d.to[i] != NoSquare) added.add(feature_index(p, king, d.piece[i], d.to[i]));
  }
}

void active_features(const Board& b, Color p, FeatureList& active) {
  const Square king = b.king_square(p);
  for (Bitboard pieces = b.occupancy() & ~b.pieces(King); pieces;) {
    const Square s = pop_lowest(pieces);
    active.add(feature_index(p, king, b.piece_at(s), s));
  }
}

void rebuild(const Network& net, const Board& b, Color p, AccumulatorStack& stack) {
  RowChanges changes;
  active_features(b, p, changes.added);
  // The biases are the starting values and every piece adds its row. With no second target the
  // last argument is not applied.
  kernels->update_rows(net.transformer().weights, net.transformer().biases,
                       stack.at(*b.state()).values[p], changes, nullptr, changes);
  stack.mark(*b.state(), p);
}

// Wrapping 32-bit sum, so that no bias a file can hold overflows.
Value output_layer(const NetworkLayers& layers, const std::uint8_t* in) {
  std::uint32_t sum = static_cast<std::uint32_t>(layers.output_bias);
  for (int c = 0; c < Hidden2Outputs; ++c)
    sum += static_cast<std::uint32_t>(in[c] * layers.output_weights[c]);
  // Division truncates toward zero, so a sum of -40 gives -2; a right shift would give -3.
  return static_cast<std::int32_t>(sum) / 16;
}

}  // namespace

// Black's squares are turned by xor 63, so both sides see the board from their own end. Offsets of
// non-king pieces run from 1 to 640, giving each king square its own block of 641; callers must
// leave kings out. For White, king on 4 and piece code 1 on 12 give 641 * 4 + 12 + 1 = 2577.
int feature_index(Color p, Square own_king, Piece pc, Square s) {
  const int flip = p == White ? 0 : 63;
  return 641 * (own_king ^ flip) + (s ^ flip) + FeatureBase[p][pc];
}

void update_accumulator(const Network& net, const Board& b, EvalOwner& owner, Color p) {
  AccumulatorStack& stack = owner.accumulators;
  stack.use(net);
  const BoardState* cur = b.state();
  if (stack.ready(*cur, p)) return;

  // Walk back to a computed state while replaying is cheaper than a rebuild;
  // a move of this side's king changes every feature, so it stops the walk,
  // and so does the state the position was set up with.
  int budget = count_bits(b.occupancy()) - 2;
  const Piece king = make_piece(p, King);
  const BoardState* st = cur;
  const BoardState* next = nullptr;
  while (!stack.ready(*st, p)) {
    budget -= st->dirty.count + 1;
    // The test comes before stepping back, so previous is never followed from ply 0 and no
    // own-king move is replayed.
    if (st->ply == 0 || st->dirty.piece[0] == king || budget < 0) {
      rebuild(net, b, p, stack);
      return;
    }
    next = st;
    st = st->previous;
  }

  // One king square serves all replayed states, since this side's king did not move between them.
  // The loop ran at least once, so next is set.
  const Square ksq = b.king_square(p);
  RowChanges first, rest;
  collect(next->dirty, p, ksq, first.removed, first.added);
  // Newest first is fine, because row additions and subtractions commute; a square a piece only
  // passed through cancels out. If next is cur, rest stays empty.
  for (const BoardState* s = cur; s != next; s = s->previous)
    collect(s->dirty, p, ksq, rest.removed, rest.added);

  // One pass: next from st, then cur from next, while the values are in registers.
  kernels->update_rows(net.transformer().weights, stack.at(*st).values[p],
                       stack.at(*next).values[p], first,
                       next != cur ? stack.at(*cur).values[p] : nullptr, rest);
  // Keeping next as well as cur lets other moves searched from next start there. States between
  // the two stay unmarked.
  stack.mark(*next, p);
  stack.mark(*cur, p);
}

const std::int16_t* accumulator_values(const Board& b, const EvalOwner& owner, Color p) {
  const AccumulatorStack& stack = owner.accumulators;
  return stack.ready(*b.state(), p) ? stack.at(*b.state()).values[p] : nullptr;
}

bool accumulator_ready(const EvalOwner& owner, const BoardState& st, Color p) {
  return owner.accumulators.ready(st, p);
}

// Both perspectives must be up to date already; nothing here checks or computes them.
void transform_features(const Board& b, const EvalOwner& owner, std::uint8_t* out) {
  const Accumulator& acc = owner.accumulators.at(*b.state());
  const Color perspectives[2] = {b.side_to_move(), opposite(b.side_to_move())};
  for (int half = 0; half < 2; ++half) {
    const std::int16_t* values = acc.values[perspectives[half]];
    for (int i = 0; i < HalfWidth; ++i)
      out[half * HalfWidth + i] = static_cast<std::uint8_t>(std::clamp<int>(values[i], 0, 127));
  }
}

Value network_value(const Network& net, const Board& b, EvalOwner& owner) {
  // Both updates must precede the read below, which takes the slot's values without testing its
  // keys.
  update_accumulator(net, b, owner, White);
  update_accumulator(net, b, owner, Black);
  const Accumulator& acc = owner.accumulators.at(*b.state());
  const Color us = b.side_to_move();
  alignas(64) std::uint8_t hidden2[Hidden2Outputs];
  kernels->hidden_layers(net.layers(), acc.values[us], acc.values[opposite(us)], hidden2);
  return output_layer(net.layers(), hidden2);
}

void reference_accumulator(const Network& net, const Board& b, Color p, std::int16_t* values) {
  RowChanges changes;
  active_features(b, p, changes.added);
  scalar_kernels.update_rows(net.transformer().weights, net.transformer().biases, values, changes,
                             nullptr, changes);
}

Value network_value_reference(const Network& net, const Board& b) {
  alignas(64) std::int16_t values[2][HalfWidth];
  for (Color p : {White, Black}) reference_accumulator(net, b, p, values[p]);
  alignas(64) std::uint8_t hidden2[Hidden2Outputs];
  const Color us = b.side_to_move();
  scalar_kernels.hidden_layers(net.layers(), values[us], values[opposite(us)], hidden2);
  return output_layer(net.layers(), hidden2);
}

}  // namespace Eval::NNUE
