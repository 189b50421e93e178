// Runs the sync store's sweep on a timer of its own, so that what pulls no longer need goes
// whether or not anyone pushes. Several services on one database each sweep; the sweep is one
// short transaction and sweeping twice does no harm.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace sonavi::service {

class SyncStore;

class SyncSweeper {
 public:
  SyncSweeper(SyncStore& store, std::chrono::seconds every);
  // Stops the timer; a sweep under way finishes first.
  ~SyncSweeper();
  SyncSweeper(const SyncSweeper&) = delete;
  SyncSweeper& operator=(const SyncSweeper&) = delete;

 private:
  void _loop();

  SyncStore& _store;
  std::chrono::seconds _every;
  std::mutex _mutex;
  std::condition_variable _stop;
  bool _stopping = false;
  std::thread _thread;
};

}  // namespace sonavi::service
