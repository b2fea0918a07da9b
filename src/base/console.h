// Every reply on standard output is written whole under one lock, so lines of
// the command loop and of a searching worker never interleave. It sits in the
// lowest layer because every layer writes replies.
#pragma once

#include <mutex>
#include <string_view>

extern std::mutex console_lock;

// Writes the text and a line end, flushed, under the console lock.
void write_reply(std::string_view text);

// Writes the engine's last reply: replies after it, from any thread, are
// dropped, so that the line saying that the engine ends is the last the host
// passes on, whatever the other threads were about to write.
void write_last_reply(std::string_view text);

// Hands over replies still queued for the host (WebAssembly, where the
// threads' replies go through the main thread); elsewhere there are none.
void flush_replies();
