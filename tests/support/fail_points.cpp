// Preloaded into the engine by process tests (LD_PRELOAD) to make the system
// refuse what a small machine refuses, through the engine's real calls:
//   TRELWICK_MAX_THREADS=N       pthread_create fails with EAGAIN while N
//                                threads it started are running;
//   TRELWICK_MAX_LARGE_CALLOCS=N calloc of 1 MiB or more returns null while
//                                N such blocks are allocated.
// Both are limits on what is alive, as the system's are: what is freed or
// joined can be had again.
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>

namespace {

using CreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
using CallocFn = void* (*)(std::size_t, std::size_t);
using FreeFn = void (*)(void*);

CreateFn real_create = nullptr;
CallocFn real_calloc = nullptr;
FreeFn real_free = nullptr;
bool resolving = false;
long max_threads = -1, max_callocs = -1;
std::atomic<long> live_threads{0}, live_callocs{0};

constexpr std::size_t Large = 1 << 20;
constexpr int Slots = 256;
std::atomic<void*> large_blocks[Slots];

long limit(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? std::atol(v) : -1;
}

__attribute__((constructor)) void resolve() {
  // dlsym may allocate and free on the way: such a calloc gets null (and
  // copes), such a free is skipped.
  resolving = true;
  real_calloc = reinterpret_cast<CallocFn>(dlsym(RTLD_NEXT, "calloc"));
  real_free = reinterpret_cast<FreeFn>(dlsym(RTLD_NEXT, "free"));
  real_create = reinterpret_cast<CreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
  resolving = false;
  max_threads = limit("TRELWICK_MAX_THREADS");
  max_callocs = limit("TRELWICK_MAX_LARGE_CALLOCS");
}

struct Start {
  void* (*run)(void*);
  void* argument;
};

void* counted(void* p) {
  const Start start = *static_cast<Start*>(p);
  std::free(p);
  void* result = start.run(start.argument);
  --live_threads;
  return result;
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*run)(void*),
                              void* argument) {
  if (!real_create) resolve();
  if (!real_create) return EAGAIN;
  if (max_threads < 0) return real_create(thread, attr, run, argument);
  if (++live_threads > max_threads) {
    --live_threads;
    return EAGAIN;
  }
  Start* start = static_cast<Start*>(std::malloc(sizeof(Start)));
  if (!start) {
    --live_threads;
    return EAGAIN;
  }
  *start = {run, argument};
  const int result = real_create(thread, attr, &counted, start);
  if (result != 0) {
    --live_threads;
    std::free(start);
  }
  return result;
}

extern "C" void* calloc(std::size_t count, std::size_t size) {
  if (!real_calloc) {
    if (resolving) return nullptr;
    resolve();
  }
  const bool large = max_callocs >= 0 && size && count >= Large / size;
  if (!large) return real_calloc(count, size);
  if (++live_callocs > max_callocs) {
    --live_callocs;
    return nullptr;
  }
  void* p = real_calloc(count, size);
  for (int i = 0; p && i < Slots; ++i) {
    void* empty = nullptr;
    if (large_blocks[i].compare_exchange_strong(empty, p)) return p;
  }
  if (!p) --live_callocs;
  return p;
}

extern "C" void free(void* p) {
  if (!real_free) {
    if (resolving) return;  // an error text of dlsym's own: left as it is
    resolve();
  }
  if (p && max_callocs >= 0)
    for (int i = 0; i < Slots; ++i) {
      void* expected = p;
      if (large_blocks[i].compare_exchange_strong(expected, nullptr)) {
        --live_callocs;
        break;
      }
    }
  real_free(p);
}
