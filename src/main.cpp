#include <iostream>
#include <string_view>

#include "shell/command_loop.h"
#include "shell/console.h"
#include "shell/engine.h"
#include "shell/engine_info.h"
#include "shell/startup.h"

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
  start_up();
  Engine engine(write_reply, ProgramPaths::of(argv[0]).program_directory);
  if (const Status started = engine.start(); !started) {
    // Only when not even one search thread can be had: nothing can be searched.
    std::cout << "info string " << started.message() << std::endl;
    return 1;
  }
  CommandLoop loop(engine);
  return loop.run(argc, argv) ? 0 : 1;
}
