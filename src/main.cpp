#include <iostream>
#include <string_view>

#include "board/tables.h"
#include "evaluation/evaluate.h"
#include "search/thread.h"
#include "shell/command_loop.h"
#include "shell/engine_info.h"
#include "shell/options.h"

int main(int argc, char** argv) {
  // Commands never begin with a dash, so a first word that does is a flag.
  if (argc > 1 && argv[1][0] == '-') {
    const std::string_view flag = argv[1];
    if (flag == "-h" || flag == "--help") {
      std::cout << usage_text();
      return 0;
    }
    if (flag == "--version") {
      std::cout << identity_text(false) << std::endl;
      return 0;
    }
    std::cerr << "Unknown option " << flag << "\n\n" << usage_text();
    return 2;
  }

  std::cout << identity_text(false) << std::endl;
  ProgramPaths::init(argv[0]);
  create_options(Options);
  init_board_tables();
  Eval::init_tables();

  Workers.resize(static_cast<std::size_t>(Options.find("Threads")->second.as_number()),
                 static_cast<std::uint64_t>(Options.find("Hash")->second.as_number()));
  clear_for_new_game(syzygy_path(Options));
  load_network();

  bool ok;
  {
    CommandLoop loop;
    ok = loop.run(argc, argv);
  }
  Workers.resize(0, 0);  // waits for a running search
  return ok ? 0 : 1;
}
