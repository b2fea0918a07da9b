#include <exception>
#include <iostream>
#include <string_view>

#include "shell/command_loop.h"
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
  bool ok;
  try {
    start_up(StartUp::Engine, argv[0]);
    CommandLoop loop;
    ok = loop.run(argc, argv);
  } catch (const std::exception& e) {
    // Only when not even one search thread can be had: nothing can be searched.
    std::cout << "info string " << e.what() << std::endl;
    return 1;
  }
  shut_down();
  return ok ? 0 : 1;
}
