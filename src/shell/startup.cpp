/*
 * Starts the program in a fixed order: directories and options first, then the board and
 * evaluation tables, and last the option handlers, which find the network directory already set.
 */
#include "shell/startup.h"

#include "board/tables.h"
#include "evaluation/evaluate.h"
#include "evaluation/network_choice.h"
#include "search/thread.h"
#include "shell/engine_info.h"
#include "shell/options.h"

int start_up(StartUp what, const char* program_path) {
  if (what != StartUp::Tables) {
    ProgramPaths::init(program_path);
    create_options(Options);
    Eval::set_network_directory(ProgramPaths::program_directory);
  }
  init_board_tables();
  const int kpk_passes = Eval::init_tables();
  if (what == StartUp::Engine) {
    put_options_into_effect(Options);
  }
  return kpk_passes;
}

void shut_down() { Workers.resize(0); }
