// The one table of search results shared by every worker, read and written
// without locks: 32-byte buckets of three 10-byte slots.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "base/status.h"
#include "board/types.h"

enum BoundKind : std::uint8_t { BoundNone = 0, BoundUpper = 1, BoundLower = 2, BoundExact = 3 };

// Each field is read and written as its own relaxed atomic: concurrent use is
// well defined, but a slot may mix fields of different writers, so callers
// trust nothing without checking (moves are tested for pseudo-legality).
class TtSlot {
 public:
  std::uint16_t key16() const { return key_.load(std::memory_order_relaxed); }
  int depth_byte() const { return depth_.load(std::memory_order_relaxed); }
  int depth() const { return depth_byte() + DepthOffset; }
  std::uint8_t age_pv_bound() const { return age_pv_bound_.load(std::memory_order_relaxed); }
  BoundKind bound() const { return static_cast<BoundKind>(age_pv_bound() & 3); }
  bool is_pv() const { return age_pv_bound() & 4; }
  Move move() const { return move_.load(std::memory_order_relaxed); }
  Value value() const { return value_.load(std::memory_order_relaxed); }
  Value eval() const { return eval_.load(std::memory_order_relaxed); }

  // `age`: the table's, of the search that writes.
  void store(HashKey key, Value v, bool pv, BoundKind b, Depth d, Move m, Value e,
             std::uint8_t age);

 private:
  friend class TranspositionTable;
  std::atomic<std::uint16_t> key_;
  std::atomic<std::uint8_t> depth_;
  std::atomic<std::uint8_t> age_pv_bound_;
  std::atomic<std::uint16_t> move_;
  std::atomic<std::int16_t> value_;
  std::atomic<std::int16_t> eval_;
};
static_assert(sizeof(TtSlot) == 10);

struct TtBucket {
  TtSlot slots[3];
  char padding[2];
};
static_assert(sizeof(TtBucket) == 32);

class TranspositionTable {
 public:
  ~TranspositionTable();

  TranspositionTable() = default;
  TranspositionTable(const TranspositionTable&) = delete;
  TranspositionTable& operator=(const TranspositionTable&) = delete;

  // Resizes to `mb` MiB and clears with `threads` helper threads. When the
  // memory cannot be had, fails and keeps the table as it was.
  Status set_size_mb(std::uint64_t mb, int threads);
  void clear(int threads);
  // Called at the start of every search, which is what writes the table.
  void advance_age() {
    age_ = static_cast<std::uint8_t>(age_ + 8);
    written_ = true;
  }
  std::uint8_t age() const { return age_; }

  // The slot for the key (found) or the one to replace (not found).
  TtSlot* lookup(HashKey key, bool& found) const;
  TtBucket* bucket_for(HashKey key) const {
    return &buckets_[static_cast<std::uint64_t>(
        (static_cast<unsigned __int128>(key) * bucket_count_) >> 64)];
  }
  void prefetch(HashKey key) const { __builtin_prefetch(bucket_for(key)); }
  int fill_permille() const;
  std::uint64_t bucket_count() const { return bucket_count_; }
  std::size_t allocated_bytes() const { return bytes_; }
  std::uint64_t size_mb() const { return bucket_count_ * sizeof(TtBucket) / (1024 * 1024); }

 private:
  TtBucket* buckets_ = nullptr;
  std::uint64_t bucket_count_ = 0;
  std::size_t bytes_ = 0;
  std::uint8_t age_ = 0;
  bool written_ = false;  // false while the table is known to be all zero
};

// Mate and tablebase scores are stored relative to the slot's own position.
Value value_to_slot(Value v, int ply);
Value value_from_slot(Value v, int ply, int rule50);
