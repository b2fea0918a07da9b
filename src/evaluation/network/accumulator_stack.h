// A worker's first-layer sums, one slot per ply since its position was set up.
// A slot holds a perspective's sums for the state whose key it carries, so
// making and taking back moves costs the evaluation nothing: an update finds
// which earlier slots still match and replays the moves since.
#pragma once

#include <cstdint>
#include <memory>

#include "board/board_state.h"
#include "evaluation/network/network.h"

namespace Eval::NNUE {

struct alignas(64) Accumulator {
  std::int16_t values[2][HalfWidth];
  HashKey key[2];  // the state each perspective's values belong to
};

class AccumulatorStack {
 public:
  // A ring: an update reaches back at most the 30 plies a rebuild would cost,
  // so slots further apart than that may share a place.
  static constexpr int Slots = 128;

  AccumulatorStack() : slots_(std::make_unique<Accumulator[]>(Slots)) {}

  Accumulator& at(const BoardState& st) { return slots_[st.ply & (Slots - 1)]; }
  const Accumulator& at(const BoardState& st) const { return slots_[st.ply & (Slots - 1)]; }
  bool ready(const BoardState& st, Color p) const { return at(st).key[p] == st.key; }

  // Values computed with another network are of no use: every slot is
  // forgotten when the network changes, and when the owner says so (a network
  // may be replaced by another at the same address).
  void use(const Network& network) {
    if (network_ != &network) forget(), network_ = &network;
  }
  void forget() {
    for (int i = 0; i < Slots; ++i) slots_[i].key[0] = slots_[i].key[1] = 0;
    network_ = nullptr;
  }

 private:
  std::unique_ptr<Accumulator[]> slots_;
  const Network* network_ = nullptr;
};

}  // namespace Eval::NNUE
