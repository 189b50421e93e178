/*
 * Keeps one process-wide running flag and signals only when its value actually changes.
 */
#include "screens/sync/sync_run_flag.h"

namespace sonavi {

SyncRunFlag& SyncRunFlag::instance() {
  static SyncRunFlag flag;
  return flag;
}

void SyncRunFlag::setRunning(bool running) {
  if (_running == running) return;
  _running = running;
  emit changed();
}

}  // namespace sonavi
