#include "base/platform.h"

#include <cstdlib>
#include <filesystem>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <direct.h>
#include <malloc.h>
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>
#endif

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>

#include "base/clock.h"
#endif

#if defined(__aarch64__) && defined(__linux__)
#include <sys/auxv.h>
#ifndef HWCAP_ASIMDDP
#define HWCAP_ASIMDDP (1 << 20)  // older C libraries' headers lack the name
#endif
#endif

namespace Platform {

#if defined(_WIN32)

int max_threads() { return 512; }

void yield_to_host() {}

// Large pages need a privilege most users lack, so plain pages it is; the
// block is still placed on a 2 MiB boundary. VirtualAlloc hands out zeroed
// memory but aligns only to 64 KiB: reserve 2 MiB more than needed and commit
// the aligned part. A refused commit (the system's commit limit) is the
// failed allocation.
void* allocate_large(std::size_t bytes) {
  void* reserved = VirtualAlloc(nullptr, bytes + HugePageSize, MEM_RESERVE, PAGE_NOACCESS);
  if (!reserved) return nullptr;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(reserved);
  void* aligned = reinterpret_cast<void*>((start + HugePageSize - 1) / HugePageSize * HugePageSize);
  if (!VirtualAlloc(aligned, bytes, MEM_COMMIT, PAGE_READWRITE)) {
    VirtualFree(reserved, 0, MEM_RELEASE);
    return nullptr;
  }
  return aligned;
}

// The whole reservation goes, from its own base.
void free_large(void* block, std::size_t) {
  MEMORY_BASIC_INFORMATION info;
  if (block && VirtualQuery(block, &info, sizeof info))
    VirtualFree(info.AllocationBase, 0, MEM_RELEASE);
}

void release_image_pages(const void*, std::size_t) {}

void* allocate_aligned(std::size_t alignment, std::size_t bytes) {
  return _aligned_malloc(bytes, alignment);
}

void free_aligned(void* block) { _aligned_free(block); }

FileMapping map_file(const std::string& path) {
  FileMapping file;
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_RANDOM_ACCESS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return file;
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return file;
  }
  file.opened = true;
  LARGE_INTEGER size;
  if (GetFileSizeEx(handle, &size)) file.size = static_cast<std::uint64_t>(size.QuadPart);
  // An empty file cannot be mapped; the caller judges it by its size.
  HANDLE mapping =
      file.size ? CreateFileMappingA(handle, nullptr, PAGE_READONLY, 0, 0, nullptr) : nullptr;
  CloseHandle(handle);
  if (!mapping) return file;
  // The view keeps the mapping alive after its handle is closed.
  file.data = static_cast<const std::uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  CloseHandle(mapping);
  return file;
}

void unmap_file(const std::uint8_t* data, std::uint64_t) {
  if (data) UnmapViewOfFile(data);
}

unsigned __stdcall NativeThread::run(void* self) {
  auto* thread = static_cast<NativeThread*>(self);
  thread->entry_(thread->argument_);
  return 0;
}

bool NativeThread::start(Entry entry, void* argument, std::size_t stack_bytes) {
  entry_ = entry;
  argument_ = argument;
  handle_ = _beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), &NativeThread::run, this,
                           STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  return handle_ != 0;
}

void NativeThread::join() {
  HANDLE handle = reinterpret_cast<HANDLE>(handle_);
  WaitForSingleObject(handle, INFINITE);
  CloseHandle(handle);
  handle_ = 0;
}

std::string working_directory() {
  char buffer[40000];
  return _getcwd(buffer, sizeof buffer) ? buffer : "";
}

std::string executable_path() {
  char buffer[32768];
  const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  if (length == 0 || length >= sizeof buffer) return {};
  // The module name may still go through a symbolic link: ask for the final path.
  HANDLE handle = CreateFileA(buffer, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::string(buffer, length);
  char final_path[32768];
  const DWORD final_length =
      GetFinalPathNameByHandleA(handle, final_path, sizeof final_path, FILE_NAME_NORMALIZED);
  CloseHandle(handle);
  if (final_length == 0 || final_length >= sizeof final_path) return std::string(buffer, length);
  std::string path(final_path, final_length);
  // Drop the "\\?\" prefix of local paths; UNC paths ("\\?\UNC\...") keep theirs.
  if (path.rfind("\\\\?\\", 0) == 0 && path.rfind("\\\\?\\UNC\\", 0) != 0) path.erase(0, 4);
  return path;
}

#else

#if defined(__EMSCRIPTEN__)

// The module's memory grows on demand; nothing here is mapped, so a block
// cannot be trimmed and is simply aligned and zeroed.
void* allocate_large(std::size_t bytes) {
  // aligned_alloc wants a size that is a multiple of the alignment.
  void* block =
      std::aligned_alloc(HugePageSize, (bytes + HugePageSize - 1) / HugePageSize * HugePageSize);
  if (block) std::memset(block, 0, bytes);
  return block;
}

void free_large(void* block, std::size_t) { std::free(block); }

void release_image_pages(const void*, std::size_t) {}

#else

// Anonymous memory comes zeroed and only page aligned: map 2 MiB more than
// needed and trim both ends to the aligned block.
void* allocate_large(std::size_t bytes) {
  void* raw = mmap(nullptr, bytes + HugePageSize, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + HugePageSize - 1) / HugePageSize * HugePageSize;
  if (aligned > start) munmap(raw, aligned - start);
  const std::uintptr_t end = start + bytes + HugePageSize;
  if (end > aligned + bytes)
    munmap(reinterpret_cast<void*>(aligned + bytes), end - aligned - bytes);
  void* block = reinterpret_cast<void*>(aligned);
  madvise(block, bytes, MADV_HUGEPAGE);
  return block;
}

void free_large(void* block, std::size_t bytes) {
  if (block) munmap(block, bytes);
}

// The image is a private mapping of the executable whose pages here were only
// read: dropping them loses nothing, a later read maps them in again.
void release_image_pages(const void* data, std::size_t bytes) {
  const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + page - 1) / page * page;
  const std::uintptr_t last = (start + bytes) / page * page;
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

#endif

void* allocate_aligned(std::size_t alignment, std::size_t bytes) {
  // aligned_alloc wants a size that is a multiple of the alignment.
  return std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
}

void free_aligned(void* block) { std::free(block); }

FileMapping map_file(const std::string& path) {
  FileMapping file;
  // Not blocking, so that a FIFO put where the file was is refused at once.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return file;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return file;
  }
  file.opened = true;
  file.size = static_cast<std::uint64_t>(st.st_size);
  void* data = file.size ? mmap(nullptr, file.size, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
  ::close(fd);
  if (data == MAP_FAILED) return file;
  madvise(data, file.size, MADV_RANDOM);
  file.data = static_cast<const std::uint8_t*>(data);
  return file;
}

void unmap_file(const std::uint8_t* data, std::uint64_t size) {
  if (data) munmap(const_cast<std::uint8_t*>(data), size);
}

void* NativeThread::run(void* self) {
  auto* thread = static_cast<NativeThread*>(self);
  thread->entry_(thread->argument_);
  return nullptr;
}

#if defined(__EMSCRIPTEN__)
namespace {
// Emscripten 3.1.6's pthread_create does not check its own allocations: when
// the heap cannot give the stack, it still starts the thread, on a "stack"
// that ends at address stack_bytes, over the module's static data and the
// main thread's stack (and with no room for its descriptor it writes that at
// address 0). So the stack is allocated here, where a refusal is seen, and
// the runtime's few small blocks for the thread are made sure of first.
constexpr std::size_t RuntimeRoom = 64 * 1024;

void* thread_stack(std::size_t bytes) {
  void* stack = std::aligned_alloc(16, bytes);
  void* room = stack ? std::malloc(RuntimeRoom) : nullptr;
  std::free(room);
  if (room) return stack;
  std::free(stack);
  return nullptr;
}
}  // namespace
#endif

bool NativeThread::start(Entry entry, void* argument, std::size_t stack_bytes) {
  entry_ = entry;
  argument_ = argument;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
#if defined(__EMSCRIPTEN__)
  stack_bytes = (stack_bytes + 15) / 16 * 16;
  stack_ = thread_stack(stack_bytes);
  if (!stack_) {
    pthread_attr_destroy(&attr);
    return false;
  }
  pthread_attr_setstack(&attr, stack_, stack_bytes);
#else
  pthread_attr_setstacksize(&attr, stack_bytes);
#endif
  pthread_t thread;
  const bool started = pthread_create(&thread, &attr, &NativeThread::run, this) == 0;
  pthread_attr_destroy(&attr);
  if (started) handle_ = static_cast<std::uintptr_t>(thread);
#if defined(__EMSCRIPTEN__)
  if (!started) {
    std::free(stack_);
    stack_ = nullptr;
  }
#endif
  return started;
}

void NativeThread::join() {
  pthread_join(static_cast<pthread_t>(handle_), nullptr);
  handle_ = 0;
  // The join returns once the thread has stored its exit state, its last
  // write: the stack is unused from here on.
  std::free(stack_);
  stack_ = nullptr;
}

std::string working_directory() {
  char buffer[40000];
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

#if defined(__EMSCRIPTEN__)

// The module has no file of its own: the host loaded it.
std::string executable_path() { return {}; }

#if defined(__EMSCRIPTEN_PTHREADS__)
int max_threads() {
  static const int pool = EM_ASM_INT({ return PThread.unusedWorkers.length; });
  return pool > 1 ? pool - 1 : 1;
}

void yield_to_host() {}
#else
// The option keeps the native range; the pool says when it runs one thread.
int max_threads() { return 512; }

void yield_to_host() {
  static std::int64_t last = 0;
  if (now_ms() - last < 20) return;
  emscripten_sleep(0);
  last = now_ms();
}
#endif

#else

int max_threads() { return 512; }

void yield_to_host() {}

std::string executable_path() {
  // The kernel's link names the file itself, whatever path or link started it.
  std::vector<char> buffer(4096);
  while (true) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

#endif

#endif

bool is_regular_file(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

bool is_other_than_a_file(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  return std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

#if defined(__aarch64__)
// Linux (Android too) tells which optional instructions the processor has
// in the auxiliary vector; elsewhere the plain path is the safe answer.
bool processor_has_dot_product() {
#if defined(__linux__)
  return (getauxval(AT_HWCAP) & HWCAP_ASIMDDP) != 0;
#else
  return false;
#endif
}
#endif

}  // namespace Platform
