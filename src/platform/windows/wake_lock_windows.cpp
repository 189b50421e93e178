#include <windows.h>

#include "platform/wake_lock.h"

namespace sonavi {

namespace {

// SetThreadExecutionState: the display and the system stay on while the
// first hold lasts; ES_CONTINUOUS alone hands the decision back to Windows.
// The state belongs to the calling thread, which is always the UI thread.
class WindowsWakeLock : public WakeLock {
 public:
  void enable() override {
    if (_holds++ > 0) return;
    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
  }
  void disable() override {
    if (_holds == 0 || --_holds > 0) return;
    SetThreadExecutionState(ES_CONTINUOUS);
  }

 private:
  int _holds = 0;
};

}  // namespace

std::shared_ptr<WakeLock> createPlatformWakeLock() { return std::make_shared<WindowsWakeLock>(); }

}  // namespace sonavi
