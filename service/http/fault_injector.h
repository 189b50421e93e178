// Faults for tests: the next N calls of a path answer a given status and body, or are delayed
// first. Only reachable through the /__test routes, which exist with --dev or --test.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sonavi::service {

struct Fault {
  std::string path;
  std::string method;  // empty: any method
  int remaining = 1;
  std::optional<int> status;  // absent: only the delay, then the call runs as usual
  std::string body;
  std::string contentType = "application/json";
  int64_t delayMs = 0;
};

class FaultInjector {
 public:
  void add(Fault fault);
  void clear();
  // Uses up one call of the first fault that matches.
  std::optional<Fault> take(const std::string& method, const std::string& path);

 private:
  std::mutex _mutex;
  std::vector<Fault> _faults;
};

}  // namespace sonavi::service
