// The operating-system services the engine uses, in one place, so that every
// other file builds unchanged on Linux and on Windows: big zeroed blocks for
// the hash table and the network, read-only file mappings for the
// tablebases, worker threads with a chosen stack size, where the program
// and its working directory are, and the processor features that only the
// system can report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Platform {

#if defined(_WIN32)
inline constexpr std::string_view SystemName = "Windows";
// ":" would split drive letters ("C:\tb").
inline constexpr char PathListSeparator = ';';
#elif defined(__EMSCRIPTEN__)
inline constexpr std::string_view SystemName = "WebAssembly";
inline constexpr char PathListSeparator = ':';
#else
inline constexpr std::string_view SystemName = "Linux";
inline constexpr char PathListSeparator = ':';
#endif

// The largest "Hash" in MiB. WebAssembly has a 32-bit address space of 4 GiB,
// which the table shares with the network, the tablebases and the stacks,
// and its allocator grows memory by signed 32-bit steps: one block, with its
// alignment, stays under 2 GiB.
#if defined(__EMSCRIPTEN__)
inline constexpr int MaxHashMb = 2000;
#else
inline constexpr int MaxHashMb = 33554432;
#endif

// The largest "Threads": the search threads this program can start. A
// WebAssembly module starts its threads from a pool the host made beforehand
// (one of the pool is kept for the benchmark's thread).
int max_threads();

inline constexpr std::size_t HugePageSize = 2 * 1024 * 1024;

// Zeroed memory of at least `bytes`, aligned to HugePageSize and offered to
// the system for huge pages where it has them; null when refused. Pages are
// only backed once touched.
void* allocate_large(std::size_t bytes);
void free_large(void* block, std::size_t bytes);

// Tells the system that the read-only data of the program's own image in
// [data, data + bytes) will not be read for a while: the whole pages inside
// it leave memory, to be read again from the file if they are needed after
// all. Nothing happens where the system cannot do that.
void release_image_pages(const void* data, std::size_t bytes);

// Memory aligned to `alignment` (a power of two), freed with free_aligned.
void* allocate_aligned(std::size_t alignment, std::size_t bytes);
void free_aligned(void* block);

// Whether the path (links followed) names a regular file. The files that
// options name are opened only then: opening a FIFO blocks until another
// program opens its other end, and a device or a directory is no file of
// data.
bool is_regular_file(const std::string& path);

// Whether the path names something other than a regular file; false when it
// names nothing (a file still to be created).
bool is_other_than_a_file(const std::string& path);

// A whole file mapped read-only, advised for random access; only a regular
// file is opened.
struct FileMapping {
  bool opened = false;                 // false: the file could not be opened
  std::uint64_t size = 0;              // its size, known once opened
  const std::uint8_t* data = nullptr;  // null if it could not be mapped
};
FileMapping map_file(const std::string& path);
void unmap_file(const std::uint8_t* data, std::uint64_t size);

// A native thread whose stack size is chosen by the caller; start is false
// when the system refuses one, or (WebAssembly) the memory for its stack.
// The object must stay in place from start to join.
class NativeThread {
 public:
  using Entry = void (*)(void*);
  bool start(Entry entry, void* argument, std::size_t stack_bytes);
  void join();

 private:
  Entry entry_ = nullptr;
  void* argument_ = nullptr;
  std::uintptr_t handle_ = 0;
  void* stack_ = nullptr;  // WebAssembly: the stack this program gave the thread
#if defined(_WIN32)
  static unsigned __stdcall run(void* self);
#else
  static void* run(void* self);
#endif
};

// Whether this program has threads. A WebAssembly module without them runs
// each search on the caller's thread, which gives the host its turn now and
// then (yield_to_host) so that it can pass on "stop".
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool HasThreads = false;
#else
inline constexpr bool HasThreads = true;
#endif

// Lets the host run its event loop for a moment if it has not for 20 ms
// (one-thread WebAssembly); elsewhere it does nothing.
void yield_to_host();

// The current directory, empty if it cannot be read.
std::string working_directory();

// The full path of the running executable with symbolic links resolved, empty
// if the system cannot tell.
std::string executable_path();

#if defined(__aarch64__)
// Whether the processor has the 8-bit dot-product instructions (sdot).
bool processor_has_dot_product();
#endif

}  // namespace Platform
