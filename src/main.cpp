#include <iostream>

#include "board/tables.h"
#include "evaluation/evaluate.h"
#include "search/thread.h"
#include "shell/command_loop.h"
#include "shell/engine_info.h"
#include "shell/options.h"

int main(int argc, char** argv) {
  std::cout << identity_text(false) << std::endl;
  ProgramPaths::init(argv[0]);
  create_options(Options);
  init_board_tables();
  Eval::init_tables();

  Workers.resize(static_cast<std::size_t>(Options.find("Threads")->second.as_number()),
                 static_cast<std::uint64_t>(Options.find("Hash")->second.as_number()));
  clear_for_new_game(syzygy_path(Options));
  load_network();

  {
    CommandLoop loop;
    loop.run(argc, argv);
  }
  Workers.resize(0, 0);  // waits for a running search
  return 0;
}
