/*
 * Holds one shared wake lock: the platform's, made on first use, or the one last handed to
 * setWakeLock.
 */
#include "platform/wake_lock.h"

namespace sonavi {

namespace {
std::shared_ptr<WakeLock>& current() {
  static std::shared_ptr<WakeLock> lock;
  return lock;
}
}  // namespace

WakeLock& wakeLock() {
  if (!current()) current() = createPlatformWakeLock();
  return *current();
}

void setWakeLock(std::shared_ptr<WakeLock> lock) { current() = std::move(lock); }

}  // namespace sonavi
