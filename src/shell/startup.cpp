/*
 * Runs the three table initialisers in turn and returns the evaluation's pass count.
 */
#include "shell/startup.h"

#include "board/tables.h"
#include "evaluation/evaluate.h"
#include "tablebases/encoding.h"

int start_up() {
  init_board_tables();
  const int kpk_passes = Eval::init_tables();
  Tablebases::init_encoding_tables();
  return kpk_passes;
}
