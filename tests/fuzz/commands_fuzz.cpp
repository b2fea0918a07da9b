// The command loop: every line of the input goes to one command loop in this
// process, as from a GUI, with the engine's real options, worker threads,
// network and tablebases. A search may still run when the next line comes.
//
// To keep each input quick and the machine safe, a few lines are adjusted
// before they are executed: searches are bounded by nodes, perft by depth,
// "Threads" and "Hash" by small values, bench to a short run of the current
// position; the debug log goes to a scratch file; no file under /dev, /proc
// or /sys is named; "@syzygy" stands for the committed tablebase directory. A
// search or "eval" is skipped while the network named by the options is not
// loaded, as those end the program by design. At the end of the input any
// search or benchmark is stopped and waited for.
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "shell/command_loop.h"
#include "shell/engine.h"
#include "shell/engine_info.h"
#include "shell/startup.h"

namespace {

std::string scratch;
std::ostringstream discarded;
std::unique_ptr<Engine> engine;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void replace_all(std::string& s, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
    s.replace(at, from.size(), to);
}

// The value words of a "setoption" line capped at `cap` where they read as a
// larger number.
std::string capped_setoption(const std::string& line, double cap) {
  const std::size_t at = lower(line).find(" value ");
  if (at == std::string::npos) return line;
  const std::string value = line.substr(at + 7);
  const double v = std::strtod(value.c_str(), nullptr);
  if (v > cap) return line.substr(0, at + 7) + std::to_string(static_cast<int>(cap));
  return line;
}

// The line to execute instead of `line`, or empty to skip it.
std::string adjusted(std::string line) {
  {
    // Words as the command parsers see them, one space apart, so that the
    // checks below see what the engine will.
    std::istringstream words(line);
    std::string word, joined;
    while (words >> word) joined += (joined.empty() ? "" : " ") + word;
    line = joined;
  }
  const std::string l = lower(line);
  if (l.find("/dev") != std::string::npos || l.find("/proc") != std::string::npos ||
      l.find("/sys") != std::string::npos)
    return {};
  replace_all(line, "@syzygy", TRELWICK_SOURCE_DIR "/tests/data/syzygy");
  std::istringstream in(l);
  std::string first;
  in >> first;
  if (first == "setoption") {
    if (l.find("debug log file") != std::string::npos)
      return l.find("<empty>") != std::string::npos
                 ? "setoption name Debug Log File value <empty>"
                 : "setoption name Debug Log File value " + scratch + "/log";
    if (l.find("threads") != std::string::npos) return capped_setoption(line, 2);
    if (l.find("hash") != std::string::npos) return capped_setoption(line, 32);
    return line;
  }
  if (first == "bench") return "bench 16 1 400 current nodes";
  if (first == "go" || first == "eval") {
    // A network that cannot be used ends the engine at the next search or "eval".
    if (!engine->network().check()) return {};
  }
  if (first == "go") {
    // A failed number stops the parse, and the last "nodes" wins: both ends.
    std::string words;
    std::istringstream all(line);
    std::string word;
    all >> word;  // "go"
    bool after_perft = false;
    while (all >> word) {
      if (after_perft && std::atoi(word.c_str()) > 3) word = "3";
      after_perft = lower(word) == "perft";
      words += " " + word;
    }
    return "go nodes 1500" + words + " nodes 1500";
  }
  return line;
}

// Replies are written under this lock, possibly by a searching worker.
std::mutex output_lock;

void clear_output() {
  std::lock_guard<std::mutex> guard(output_lock);
  discarded.str("");
}

bool defaults_changed = false;

// A fresh engine at the defaults.
void restore_defaults() {
  engine.reset();
  engine = std::make_unique<Engine>(
      [](std::string_view text) {
        std::lock_guard<std::mutex> guard(output_lock);
        discarded << text << '\n';
      },
      ProgramPaths::of("./fuzz-commands").program_directory);
  (void)engine->start();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  scratch = (std::filesystem::temp_directory_path() /
             ("trelwick_commands_fuzz_" + std::to_string(getpid())))
                .string();
  std::filesystem::create_directories(scratch);
  start_up();
  restore_defaults();
  std::cout.rdbuf(discarded.rdbuf());
  std::cerr.rdbuf(discarded.rdbuf());
  std::atexit([] { std::filesystem::remove_all(scratch); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  if (defaults_changed) restore_defaults();
  defaults_changed = false;
  {
    CommandLoop loop(*engine);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    for (std::string line; std::getline(in, line);) {
      // The options decide whether a search may start: read them only once
      // a benchmark that may rewrite them is over, as the loop itself stops
      // any search or benchmark before "go" and "eval".
      std::string word;
      std::istringstream(line) >> word;
      word = lower(word);
      if (word == "go" || word == "eval") {
        loop.execute("stop");
        loop.wait_until_idle();
      }
      const std::string command = adjusted(line);
      if (command.empty()) continue;
      const std::string first = lower(command.substr(0, command.find(' ')));
      defaults_changed |= first == "setoption" || first == "bench" || first == "ucinewgame";
      if (!loop.execute(command)) break;
      if (discarded.tellp() > (1 << 20)) clear_output();
    }
    loop.execute("stop");
    loop.wait_until_idle();
  }
  clear_output();
  return 0;
}
