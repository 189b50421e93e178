/*
 * Keeps faults in the order added, under one mutex; take spends one use of the earliest match.
 */
#include "http/fault_injector.h"

namespace sonavi::service {

void FaultInjector::add(Fault fault) {
  std::lock_guard lock(_mutex);
  _faults.push_back(std::move(fault));
}

void FaultInjector::clear() {
  std::lock_guard lock(_mutex);
  _faults.clear();
}

std::optional<Fault> FaultInjector::take(const std::string& method, const std::string& path) {
  std::lock_guard lock(_mutex);
  for (auto it = _faults.begin(); it != _faults.end(); ++it) {
    if (it->path != path || (!it->method.empty() && it->method != method)) continue;
    // Copied first, since the erase below destroys the element. A remaining of 0 still hits once.
    Fault hit = *it;
    if (--it->remaining <= 0) _faults.erase(it);
    return hit;
  }
  return std::nullopt;
}

}  // namespace sonavi::service
