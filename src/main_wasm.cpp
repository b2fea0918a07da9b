// The WebAssembly module's entry points. The host (a Web Worker, or Node)
// feeds the command loop one line at a time through `trelwick_command` and
// receives every reply line through its `onOutput` callback. A search runs on
// the module's own threads, so each call returns at once and the host stays
// free to pass on "stop", "isready" or "quit".
//
// The engine ends in one of two ways, which the host learns from the call's
// result, or, when a benchmark's search ends it on the benchmark's thread,
// from a call of `Module.onEnd(status)` on the main thread: status 0 after
// "quit", 1 when it cannot go on (the network the options ask for is not
// loaded; its last line says so). The host then ends the engine as its
// platform does: Node exits with that status once the lines are written, a
// Web Worker tells its page and takes no more commands.
#include <emscripten.h>

#include <string>

#include "shell/command_loop.h"
#include "shell/console.h"
#include "shell/engine.h"
#include "shell/engine_info.h"
#include "shell/startup.h"

#if defined(__EMSCRIPTEN_PTHREADS__)
#include <emscripten/threading.h>
#endif

namespace {

// The module's one engine and its conversation, from main to the end.
Engine* engine = nullptr;
CommandLoop* loop = nullptr;
int exit_status = -1;  // the status the engine ended with, -1 while it runs

EM_JS(void, tell_host_of_end, (int status), {
  if (Module['onEnd']) Module['onEnd'](status);
});

// The loop's end, told from the benchmark's thread: on the main thread, after
// the replies that thread queued.
void end_told() {
  flush_replies();
  tell_host_of_end(1);
}

int end(int status) {
  delete loop;  // waits for the benchmark, if one runs
  loop = nullptr;
  delete engine;  // waits for the search, then ends the threads
  engine = nullptr;
  flush_replies();  // what the threads wrote last
  exit_status = status;
  return status;
}

}  // namespace

int main() {
  write_reply(identity_text(false));
  start_up();
  engine = new Engine(write_reply);
  (void)engine->start();  // without a thread the module cannot be made at all
  loop = new CommandLoop(*engine);
#if defined(__EMSCRIPTEN_PTHREADS__)
  loop->on_end([] {
    if (!emscripten_is_main_runtime_thread())
      emscripten_async_run_in_main_runtime_thread(EM_FUNC_SIG_V, end_told);
  });
#endif
  return 0;  // the runtime stays alive for the host's commands
}

// Executes one command line, given as its bytes (any byte but the line feed,
// NUL included, as the native engine reads them). Returns -1 while the engine
// runs on, else the status it ended with (see above): once it has quit, the
// search it stopped has written its "bestmove" and the threads have ended.
extern "C" EMSCRIPTEN_KEEPALIVE int trelwick_command(const char* bytes, int length) {
  if (!loop) return exit_status;
  if (loop->execute(std::string(bytes, static_cast<std::size_t>(length)))) return -1;
  return end(loop->ended() ? 1 : 0);
}

// The command-line help, for a wrapper that takes the native engine's flags.
extern "C" EMSCRIPTEN_KEEPALIVE const char* trelwick_usage() {
  static const std::string text = usage_text();
  return text.c_str();
}

// For a host whose input has ended: 1 while a count or benchmark it started
// still runs, which it lets finish (polling, so that its own thread, which
// hands over the replies, never waits) before it sends "quit".
extern "C" EMSCRIPTEN_KEEPALIVE int trelwick_busy() {
  return loop && !loop->ended() && loop->finishing_by_itself();
}

// 1 if the last command and the last benchmark succeeded, as the native
// engine's exit status tells for commands given on its command line.
extern "C" EMSCRIPTEN_KEEPALIVE int trelwick_succeeded() {
  return loop ? loop->succeeded() : exit_status == 0;
}

// For the build without threads, whose searches run inside a call that gives
// the host its turn now and then: asked for a line (its bytes) that arrives
// meanwhile. 1 when it must wait for the search or benchmark to end (which it
// is then told to do); else it can be run at once with trelwick_command.
extern "C" EMSCRIPTEN_KEEPALIVE int trelwick_must_wait(const char* bytes, int length) {
  return loop && loop->must_wait(std::string(bytes, static_cast<std::size_t>(length)));
}
