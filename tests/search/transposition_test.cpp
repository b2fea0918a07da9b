// The transposition table: sizes, store and replacement rules, conversions.
#include "search/transposition.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>

#include <vector>
#endif

namespace {

// A key that lands in bucket 0 with the given low 16 bits.
HashKey key_in_first_bucket(std::uint16_t low) { return low; }

TEST(TranspositionTable, SizesInMebibytes) {
  TranspositionTable t;
  ASSERT_TRUE(t.set_size_mb(1, 1));
  EXPECT_EQ(t.bucket_count(), 32768u);
  EXPECT_EQ(t.allocated_bytes(), 2u * 1024 * 1024);
  ASSERT_TRUE(t.set_size_mb(3, 2));
  EXPECT_EQ(t.bucket_count(), 98304u);
  EXPECT_EQ(t.allocated_bytes(), 4u * 1024 * 1024);
  EXPECT_EQ(t.fill_permille(), 0);
}

#if defined(__linux__)
// A page first written by a search costs that search a fault on its clock;
// with some GiB of table the first move ran seconds past its time.
TEST(TranspositionTable, ResizingBacksEveryPage) {
  TranspositionTable t;
  ASSERT_TRUE(t.set_size_mb(8, 2));
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident(t.allocated_bytes() / page);
  ASSERT_EQ(mincore(t.bucket_for(0), t.allocated_bytes(), resident.data()), 0);
  std::size_t backed = 0;
  for (unsigned char r : resident) backed += r & 1;
  EXPECT_EQ(backed, resident.size());
}
#endif

TEST(TranspositionTable, StoreRules) {
  TranspositionTable tt;
  ASSERT_TRUE(tt.set_size_mb(1, 1));
  const HashKey key = key_in_first_bucket(0x1234);
  bool found;
  TtSlot* slot = tt.lookup(key, found);
  EXPECT_FALSE(found);
  slot->store(key, 100, false, BoundLower, 20, 796, 5, tt.age());
  ASSERT_EQ(tt.lookup(key, found), slot);
  EXPECT_TRUE(found);
  EXPECT_EQ(slot->depth_byte(), 27);

  // Not exact: the new depth byte must exceed the stored one minus 4. Depth 16
  // (byte 23, not above 27 - 4) only updates the move; depth 17 overwrites.
  slot->store(key, 50, false, BoundUpper, 16, 800, 6, tt.age());
  EXPECT_EQ(slot->depth(), 20);
  EXPECT_EQ(slot->value(), 100);
  EXPECT_EQ(slot->move(), 800);
  slot->store(key, 60, false, BoundUpper, 17, MoveNone, 7, tt.age());
  EXPECT_EQ(slot->depth(), 17);
  EXPECT_EQ(slot->value(), 60);
  EXPECT_EQ(slot->move(), 800);  // a store without a move keeps the move
  // Exact always overwrites.
  slot->store(key, 70, true, BoundExact, 1, MoveNone, 8, tt.age());
  EXPECT_EQ(slot->depth(), 1);
  EXPECT_EQ(slot->bound(), BoundExact);
  EXPECT_TRUE(slot->is_pv());
  // Another position overwrites everything, including the move.
  slot->store(key_in_first_bucket(0x4321), 1, false, BoundUpper, 0, MoveNone, 9, tt.age());
  EXPECT_EQ(slot->key16(), 0x4321);
  EXPECT_EQ(slot->move(), MoveNone);
}

TEST(TranspositionTable, ReplacesTheShallowestOldestSlot) {
  TranspositionTable tt;
  ASSERT_TRUE(tt.set_size_mb(1, 1));
  bool found;
  const int depths[3] = {10, 4, 4};
  for (int i = 0; i < 3; ++i) {
    TtSlot* s = tt.lookup(key_in_first_bucket(static_cast<std::uint16_t>(100 + i)), found);
    s->store(key_in_first_bucket(static_cast<std::uint16_t>(100 + i)), 0, false, BoundLower,
             depths[i], MoveNone, 0, tt.age());
  }
  TtSlot* first = tt.lookup(key_in_first_bucket(100), found);
  // Equal worth: the earlier of the two shallow slots goes.
  EXPECT_EQ(tt.lookup(key_in_first_bucket(200), found), first + 1);
  EXPECT_FALSE(found);
  // Eight worth points per search of age: after two searches the deep slot
  // (refreshed by no lookup) is worth 17 - 16, less than the others.
  tt.advance_age();
  tt.advance_age();
  tt.lookup(key_in_first_bucket(101), found);
  tt.lookup(key_in_first_bucket(102), found);
  EXPECT_EQ(tt.lookup(key_in_first_bucket(300), found), first);
}

TEST(TranspositionTable, FillPermille) {
  TranspositionTable tt;
  ASSERT_TRUE(tt.set_size_mb(1, 1));
  EXPECT_EQ(tt.fill_permille(), 0);
  for (std::uint64_t b = 0; b < 1000; ++b)
    for (int i = 0; i < 3; ++i) {
      // The bucket of a key is high64(key * count): aim at bucket b.
      const HashKey key = ((b << 49) / 1) + 1 + static_cast<HashKey>(i);
      bool found;
      tt.lookup(key, found)->store(key, 0, false, BoundLower, 5, MoveNone, 0, tt.age());
    }
  EXPECT_GT(tt.fill_permille(), 900);
}

TEST(TranspositionTable, ValueConversions) {
  struct Case {
    Value v;
    int ply, rule50;
    Value stored, read;
  } cases[] = {
      {100, 5, 0, 100, 100},
      {ValueMate - 10, 4, 0, ValueMate - 6, ValueMate - 10},
      {-(ValueMate - 10), 4, 0, -(ValueMate - 6), -(ValueMate - 10)},
      {ValueTbWin - 3, 2, 0, ValueTbWin - 1, ValueTbWin - 3},
  };
  for (auto c : cases) {
    EXPECT_EQ(value_to_slot(c.v, c.ply), c.stored) << c.v;
    EXPECT_EQ(value_from_slot(c.stored, c.ply, c.rule50), c.read) << c.v;
  }
  // A mate in 5 plies that the 50-move rule would prevent is only a win.
  EXPECT_EQ(value_from_slot(ValueMate - 5, 0, 97), ValueMateInMaxPly - 1);
  EXPECT_EQ(value_from_slot(-(ValueMate - 5), 0, 97), -(ValueMateInMaxPly - 1));
  EXPECT_EQ(value_from_slot(ValueMate - 2, 0, 97), ValueMate - 2);
  EXPECT_EQ(value_from_slot(ValueNone, 3, 0), ValueNone);
}

}  // namespace
