#pragma once

#include <memory>

namespace sonavi {

// Keeps the display awake while the player is open or a sync runs. Holds
// nest: the display may sleep again once every hold has been released.
// Without a way to ask the system it does nothing.
class WakeLock {
 public:
  virtual ~WakeLock() = default;
  virtual void enable() = 0;
  virtual void disable() = 0;
};

// The platform's wake lock, or the one a test put in its place.
WakeLock& wakeLock();
void setWakeLock(std::shared_ptr<WakeLock> lock);  // nullptr restores the platform's
std::shared_ptr<WakeLock> createPlatformWakeLock();

}  // namespace sonavi
