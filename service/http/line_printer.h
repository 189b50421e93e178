// Lines for a descriptor nobody may be reading (the login codes of development mode on standard
// output). print() never waits: lines go into a bounded queue that a writer thread drains; when
// the queue is full a line is dropped and counted, and the count is reported on standard error
// once lines flow again.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace sonavi::service {

class LinePrinter {
 public:
  explicit LinePrinter(int fd, std::size_t maxQueued = 1024);
  // Writes what can be written without waiting, then stops the writer.
  ~LinePrinter();
  LinePrinter(const LinePrinter&) = delete;
  LinePrinter& operator=(const LinePrinter&) = delete;

  // The line without its newline.
  void print(std::string line);

 private:
  void _writeLoop();
  bool _writeAll(const std::string& bytes, bool wait);

  int _fd;
  std::size_t _maxQueued;
  std::mutex _mutex;
  std::condition_variable _changed;
  std::deque<std::string> _queue;
  uint64_t _dropped = 0;
  uint64_t _droppedReported = 0;
  bool _stopping = false;
  std::thread _writer;
};

}  // namespace sonavi::service
