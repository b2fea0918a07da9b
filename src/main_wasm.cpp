// The WebAssembly module's entry points. The host (a Web Worker, or Node)
// feeds the command loop one line at a time through `trelwick_command` and
// receives every reply line through its `onOutput` callback. A search runs on
// the module's own threads, so each call returns at once and the host stays
// free to pass on "stop", "isready" or "quit".
#include <emscripten.h>

#include <string>

#include "shell/command_loop.h"
#include "shell/console.h"
#include "shell/engine.h"
#include "shell/engine_info.h"
#include "shell/startup.h"

namespace {
// The module's one engine and its conversation, from main to "quit".
Engine* engine = nullptr;
CommandLoop* loop = nullptr;

void end_engine() {
  delete loop;  // waits for the benchmark, if one runs
  loop = nullptr;
  delete engine;  // waits for the search, then ends the threads
  engine = nullptr;
  flush_replies();  // what the threads wrote last
}
}  // namespace

int main() {
  write_reply(identity_text(false));
  start_up();
  engine = new Engine(write_reply);
  (void)engine->start();
  loop = new CommandLoop(*engine);
  return 0;  // the runtime stays alive for the host's commands
}

// Executes one command line; 0 once the engine has quit (the search it
// stopped has written its "bestmove" and the threads have ended), else 1.
extern "C" EMSCRIPTEN_KEEPALIVE int trelwick_command(const char* line) {
  if (!loop) return 0;
  if (loop->execute(line)) return 1;
  end_engine();
  return 0;
}

// The command-line help, for a wrapper that takes the native engine's flags.
extern "C" EMSCRIPTEN_KEEPALIVE const char* trelwick_usage() {
  static const std::string text = usage_text();
  return text.c_str();
}

// For a host whose input has ended: 1 while a count or benchmark it started
// still runs, which it lets finish (polling, so that its own thread, which
// hands over the replies, never waits) before it sends "quit".
extern "C" EMSCRIPTEN_KEEPALIVE int trelwick_busy() { return loop && loop->finishing_by_itself(); }

// 1 if the last command and the last benchmark succeeded, as the native
// engine's exit status tells for commands given on its command line.
extern "C" EMSCRIPTEN_KEEPALIVE int trelwick_succeeded() { return !loop || loop->succeeded(); }

// For the build without threads, whose searches run inside a call that gives
// the host its turn now and then: asked for a line that arrives meanwhile.
// 1 when it must wait for the search or benchmark to end (which it is then
// told to do); else it can be run at once with trelwick_command.
extern "C" EMSCRIPTEN_KEEPALIVE int trelwick_must_wait(const char* line) {
  return loop && loop->must_wait(line);
}
