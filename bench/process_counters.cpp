#include "process_counters.h"

#include <atomic>
#include <cstddef>
#include <sys/resource.h>

// Every allocation of the process passes here (the executable's malloc comes
// before the C library's), is counted and handed to the C library's own.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
}

namespace {
std::atomic<std::uint64_t> gAllocations{0};
}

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

namespace sonavi::bench {

Counters Counters::now() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return {gAllocations.load(std::memory_order_relaxed),
          static_cast<std::uint64_t>(usage.ru_minflt) + static_cast<std::uint64_t>(usage.ru_majflt)};
}

}  // namespace sonavi::bench
