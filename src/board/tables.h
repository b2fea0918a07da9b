#pragma once

// Builds every table of the board layer, in the order their builders need:
// piece-square scores, attack tables, hashing keys, repetition cycles.
void init_board_tables();
