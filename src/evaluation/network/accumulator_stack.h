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
};

class AccumulatorStack {
 public:
  // A ring: an update reaches back at most the 30 plies a rebuild would cost,
  // so slots further apart than that may share a place.
  static constexpr int Slots = 128;

  // The sums are left unset, so that their pages are not touched before use;
  // no slot is valid until its keys say so.
  AccumulatorStack() : slots_(new Ring) { forget(); }

  Accumulator& at(const BoardState& st) { return slots_->sums[index(st)]; }
  const Accumulator& at(const BoardState& st) const { return slots_->sums[index(st)]; }
  bool ready(const BoardState& st, Color p) const { return slots_->keys[index(st)][p] == st.key; }
  // The slot's values for `p` now belong to `st`.
  void mark(const BoardState& st, Color p) { slots_->keys[index(st)][p] = st.key; }

  // Values computed with another network are of no use: every slot is
  // forgotten when the network changes, and when the owner says so (a network
  // may be replaced by another at the same address).
  void use(const Network& network) {
    if (network_ != &network) forget(), network_ = &network;
  }
  void forget() {
    for (auto& keys : slots_->keys) keys[0] = keys[1] = 0;
    network_ = nullptr;
  }

 private:
  static int index(const BoardState& st) { return st.ply & (Slots - 1); }

  struct Ring {
    Accumulator sums[Slots];
    HashKey keys[Slots][2];  // the state each perspective's values belong to
  };
  std::unique_ptr<Ring> slots_;
  const Network* network_ = nullptr;
};

}  // namespace Eval::NNUE
