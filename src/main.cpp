#include <iostream>

#include "board/bitboard.h"
#include "board/piece_square.h"
#include "board/repetition.h"
#include "board/zobrist.h"
#include "evaluation/endgame.h"
#include "evaluation/kpk_bitbase.h"
#include "shell/command_loop.h"
#include "shell/engine_info.h"
#include "shell/options.h"

int main(int argc, char** argv) {
  std::cout << identity_text(false) << std::endl;
  ProgramPaths::init(argv[0]);
  create_options(Options);
  build_piece_square();
  init_bitboards();
  init_zobrist();
  init_cycle_tables();
  KpkBitbase::init();
  EndgameRegistry::init();

  load_network();

  CommandLoop loop;
  loop.run(argc, argv);
  return 0;
}
