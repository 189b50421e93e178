/*
 * Owns one background thread that waits out the interval, calls the store's sweep and logs what it
 * dropped. The destructor raises a flag under the mutex, wakes the wait and joins.
 */
#include "sync/sync_sweeper.h"

#include <exception>
#include <iostream>

#include "sync/sync_store.h"

namespace sonavi::service {

// The thread is declared last, so _loop() finds every other member built.
SyncSweeper::SyncSweeper(SyncStore& store, std::chrono::seconds every)
    : _store(store), _every(every), _thread([this] { _loop(); }) {}

SyncSweeper::~SyncSweeper() {
  {
    std::lock_guard lock(_mutex);
    _stopping = true;
  }
  _stop.notify_all();
  _thread.join();
}

void SyncSweeper::_loop() {
  std::unique_lock lock(_mutex);
  while (!_stop.wait_for(lock, _every, [this] { return _stopping; })) {
    // Unlocked, so that the destructor can raise the flag during a sweep.
    lock.unlock();
    try {
      const auto swept = _store.sweep();
      if (swept.logRows > 0 || swept.positions > 0 || swept.deletionMarks > 0)
        std::cerr << "[Sync] swept " << swept.logRows << " superseded log rows, " << swept.positions
                  << " stale pull positions and " << swept.deletionMarks << " deletion marks" << std::endl;
    } catch (const std::exception& e) {
      // A database that is busy or gone for a moment: the next round tries again.
      std::cerr << "[Sync] the sweep failed: " << e.what() << std::endl;
    }
    lock.lock();
  }
}

}  // namespace sonavi::service
