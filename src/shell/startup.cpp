#include "shell/startup.h"

#include "board/tables.h"
#include "evaluation/evaluate.h"
#include "search/thread.h"
#include "shell/engine_info.h"
#include "shell/options.h"

int start_up(StartUp what, const char* program_path) {
  if (what != StartUp::Tables) {
    ProgramPaths::init(program_path);
    create_options(Options);
  }
  init_board_tables();
  const int kpk_passes = Eval::init_tables();
  if (what == StartUp::Engine) {
    Workers.resize(static_cast<std::size_t>(Options.find("Threads")->second.as_number()),
                   static_cast<std::uint64_t>(Options.find("Hash")->second.as_number()));
    clear_for_new_game(syzygy_path(Options));
    load_network();
  }
  return kpk_passes;
}

void shut_down() { Workers.resize(0, 0); }
