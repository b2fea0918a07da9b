// The program's standard output (the host's output callback in WebAssembly),
// where an engine's replies go unless it is given another sink. Every reply
// is written whole under one lock, the one of the process's one standard
// output, so that the replies of engines and of their searching workers
// never interleave.
#pragma once

#include <mutex>
#include <string_view>

extern std::mutex console_lock;

// Writes the text and a line end, flushed, under the console lock.
void write_reply(std::string_view text);

// Hands over replies still queued for the host (WebAssembly, where the
// threads' replies go through the main thread); elsewhere there are none.
void flush_replies();
