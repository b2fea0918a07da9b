// The xorshift64* generator. Seeded draws make the magic multipliers and the
// hashing keys the same on every run.
#pragma once

#include <cstdint>

class XorShiftRng {
 public:
  explicit XorShiftRng(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 2685821657736338717ULL;
  }

  // About one bit in eight set: good magic candidates.
  std::uint64_t sparse() { return next() & next() & next(); }

 private:
  std::uint64_t state_;  // never zero
};
