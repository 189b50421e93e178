#include <windows.h>

#include "platform/wake_lock.h"

namespace sonavi {

namespace {

// The display stays on while the application's UI thread says so.
class ExecutionStateWakeLock : public WakeLock {
 public:
  void enable() override {
    if (_count++ == 0) SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
  }
  void disable() override {
    if (_count > 0 && --_count == 0) SetThreadExecutionState(ES_CONTINUOUS);
  }

 private:
  int _count = 0;
};

}  // namespace

std::shared_ptr<WakeLock> createPlatformWakeLock() { return std::make_shared<ExecutionStateWakeLock>(); }

}  // namespace sonavi
