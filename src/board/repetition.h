// Cuckoo tables of the key changes made by reversible moves of non-pawn pieces,
// to spot a position that can return to an earlier one with a single move.
#pragma once

#include "board/types.h"

constexpr int CycleTableSize = 8192;
extern HashKey CycleKeyTable[CycleTableSize];
extern Move CycleMoveTable[CycleTableSize];

inline int cycle_slot_first(HashKey key) { return static_cast<int>(key & 0x1FFF); }
inline int cycle_slot_second(HashKey key) { return static_cast<int>((key >> 16) & 0x1FFF); }

void init_cycle_tables();
