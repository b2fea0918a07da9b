#include "search/transposition.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/platform.h"

void TtSlot::store(HashKey key, Value v, bool pv, BoundKind b, Depth d, Move m, Value e,
                   std::uint8_t age) {
  const std::uint16_t k16 = static_cast<std::uint16_t>(key);
  // A store without a move for the same position keeps the old move.
  if (m || k16 != key16()) move_.store(static_cast<std::uint16_t>(m), std::memory_order_relaxed);
  if (b == BoundExact || k16 != key16() || d - DepthOffset > depth_byte() - 4) {
    key_.store(k16, std::memory_order_relaxed);
    depth_.store(static_cast<std::uint8_t>(d - DepthOffset), std::memory_order_relaxed);
    age_pv_bound_.store(static_cast<std::uint8_t>(age | (pv << 2) | b), std::memory_order_relaxed);
    value_.store(static_cast<std::int16_t>(v), std::memory_order_relaxed);
    eval_.store(static_cast<std::int16_t>(e), std::memory_order_relaxed);
  }
}

TranspositionTable::~TranspositionTable() { Platform::free_large(buckets_, bytes_); }

Status TranspositionTable::set_size_mb(std::uint64_t mb, int threads) {
  const std::size_t bytes = (mb * 1024 * 1024 + Platform::HugePageSize - 1) /
                            Platform::HugePageSize * Platform::HugePageSize;
  // The new table is mapped before the old one goes, so that a size the
  // system refuses leaves the old table in use. Untouched pages cost nothing.
  void* fresh = Platform::allocate_large(bytes);
  if (!fresh)
    return Status::error("Failed to allocate " + std::to_string(mb) +
                         "MB for transposition table; it keeps its " + std::to_string(size_mb()) +
                         "MB");
  Platform::free_large(buckets_, bytes_);
  buckets_ = static_cast<TtBucket*>(fresh);
  bucket_count_ = mb * 1024 * 1024 / sizeof(TtBucket);
  bytes_ = bytes;
  // Fresh pages read as zero but are only backed at their first write. Left
  // to the first search, those faults run against its clock: seconds for a
  // table of some GiB, whatever its time limit. So they are taken here.
  written_ = true;
  clear(threads);
  return Status::ok();
}

void TranspositionTable::clear(int threads) {
  if (!written_) return;
  written_ = false;
  // Zeroing many GiB takes long: split it across threads. A WebAssembly
  // module's threads all come from the host's pool, which the workers hold.
#if defined(__EMSCRIPTEN__)
  (void)threads;
  std::memset(static_cast<void*>(buckets_), 0, bucket_count_ * sizeof(TtBucket));
#else
  const int n = threads < 1 ? 1 : threads;
  auto clear_part = [this, n](int i) {
    const std::uint64_t stride = static_cast<std::uint64_t>(static_cast<double>(bucket_count_) / n);
    const std::uint64_t start = stride * i;
    const std::uint64_t length = i == n - 1 ? bucket_count_ - start : stride;
    std::memset(static_cast<void*>(&buckets_[start]), 0, length * sizeof(TtBucket));
  };
  std::vector<std::thread> workers;
  for (int i = 0; i < n; ++i) {
    try {
      workers.emplace_back(clear_part, i);
    } catch (const std::system_error&) {
      clear_part(i);  // a thread the system refuses: this one does that part
    }
  }
  for (std::thread& t : workers) t.join();
#endif
}

TtSlot* TranspositionTable::lookup(HashKey key, bool& found) const {
  TtSlot* const slots = bucket_for(key)->slots;
  const std::uint16_t k16 = static_cast<std::uint16_t>(key);
  auto refresh = [&](TtSlot* s) {
    s->age_pv_bound_.store(static_cast<std::uint8_t>(age_ | (s->age_pv_bound() & 7)),
                           std::memory_order_relaxed);
    return s;
  };
  for (int i = 0; i < 3; ++i)
    if (slots[i].key16() == k16 || !slots[i].depth_byte()) {
      found = slots[i].depth_byte() != 0;
      return refresh(&slots[i]);
    }
  // Replace the shallowest slot, counting 8 depth points per search of age.
  auto worth = [&](const TtSlot& s) {
    return s.depth_byte() - ((263 + age_ - s.age_pv_bound()) & 0xF8);
  };
  TtSlot* victim = &slots[0];
  for (int i = 1; i < 3; ++i)
    if (worth(slots[i]) < worth(*victim)) victim = &slots[i];
  found = false;
  return refresh(victim);
}

int TranspositionTable::fill_permille() const {
  int count = 0;
  const std::uint64_t n = bucket_count_ < 1000 ? bucket_count_ : 1000;
  for (std::uint64_t i = 0; i < n; ++i)
    for (const TtSlot& s : buckets_[i].slots)
      count += s.depth_byte() && (s.age_pv_bound() & 0xF8) == age_;
  return count / 3;
}

Value value_to_slot(Value v, int ply) {
  return v >= ValueTbWinInMaxPly + 1 ? v + ply : v <= -ValueTbWinInMaxPly - 1 ? v - ply : v;
}

Value value_from_slot(Value v, int ply, int rule50) {
  if (v == ValueNone) return ValueNone;
  if (v >= ValueTbWinInMaxPly + 1) {
    // A mate the 50-move rule could prevent is only a win.
    if (v >= ValueMateInMaxPly && ValueMate - v > 99 - rule50) return ValueMateInMaxPly - 1;
    return v - ply;
  }
  if (v <= -ValueTbWinInMaxPly - 1) {
    if (v <= -ValueMateInMaxPly && ValueMate + v > 99 - rule50) return -ValueMateInMaxPly + 1;
    return v + ply;
  }
  return v;
}
