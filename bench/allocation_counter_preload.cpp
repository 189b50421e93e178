// Preloaded into the application by the start-up benchmark: counts every
// malloc, calloc and realloc of the process and writes the count to the
// error output when the process exits.
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
}

namespace {
std::atomic<unsigned long long> gAllocations{0};

__attribute__((destructor)) void tellCount() {
  char line[64];
  const int n = std::snprintf(line, sizeof line, "allocations until exit: %llu\n", gAllocations.load());
  if (n > 0) (void)!::write(2, line, static_cast<std::size_t>(n));
}
}  // namespace

extern "C" void* malloc(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}

extern "C" void* realloc(void* block, std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(block, size);
}
