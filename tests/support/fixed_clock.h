#pragma once

#include "utils/date_utils.h"

namespace sonavi::test {

// Replaces the application clock for the life of the object.
class FixedClock {
 public:
  explicit FixedClock(DateTime now) : _now(now.micros) { install(); }
  ~FixedClock() { AppDateUtils::setClock({}); }
  void set(DateTime t) { _now = t.micros; }
  void advanceSeconds(std::int64_t s) { _now += s * 1000000; }
  DateTime now() const { return DateTime::fromMicros(_now); }

 private:
  void install() {
    AppDateUtils::setClock([this] { return _now; });
  }
  std::int64_t _now;
};

}  // namespace sonavi::test
