// Preloaded into the application by the start-up benchmark, with the counting
// malloc of process_counters.cpp: writes the process's allocation count to
// the error output when it exits.
#include <unistd.h>

#include <cstdio>

#include "process_counters.h"

namespace {

__attribute__((destructor)) void tellCount() {
  char line[64];
  const int n = std::snprintf(line, sizeof line, "allocations until exit: %llu\n",
                              static_cast<unsigned long long>(sonavi::bench::Counters::now().allocations));
  if (n > 0) (void)!::write(2, line, static_cast<std::size_t>(n));
}

}  // namespace
