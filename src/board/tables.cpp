/*
 * Fills the board tables; init_cycle_tables comes last because it reads EmptyBoardAttacks and
 * Zobrist.
 */
#include "board/tables.h"

#include "board/bitboard.h"
#include "board/piece_square.h"
#include "board/repetition.h"
#include "board/zobrist.h"

void init_board_tables() {
  build_piece_square();
  init_bitboards();
  init_zobrist();
  init_cycle_tables();
}
