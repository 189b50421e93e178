#pragma once

#include <cstdint>

namespace sonavi::bench {

// What a piece of work cost besides time: heap allocations (malloc, calloc
// and realloc calls of every library in the process, counted by this
// benchmark's own malloc) and page faults (first touches of memory, minor
// and major, of the whole process).
struct Counters {
  std::uint64_t allocations = 0;
  std::uint64_t pageFaults = 0;

  static Counters now();
  Counters operator-(const Counters& o) const { return {allocations - o.allocations, pageFaults - o.pageFaults}; }
};

}  // namespace sonavi::bench
