#include "http/line_printer.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

namespace sonavi::service {

namespace {
// How long the writer waits for room before it looks whether it should stop.
constexpr int pollMs = 200;
}  // namespace

LinePrinter::LinePrinter(int fd, std::size_t maxQueued)
    : _fd(fd), _maxQueued(maxQueued), _writer([this] { _writeLoop(); }) {}

LinePrinter::~LinePrinter() {
  {
    std::lock_guard lock(_mutex);
    _stopping = true;
  }
  _changed.notify_all();
  _writer.join();
}

void LinePrinter::print(std::string line) {
  {
    std::lock_guard lock(_mutex);
    if (_queue.size() >= _maxQueued) {
      ++_dropped;
      return;
    }
    _queue.push_back(std::move(line) + "\n");
  }
  _changed.notify_one();
}

void LinePrinter::_writeLoop() {
  std::unique_lock lock(_mutex);
  for (;;) {
    _changed.wait(lock, [this] { return _stopping || !_queue.empty(); });
    if (_queue.empty()) return;
    const bool stopping = _stopping;
    std::string line = std::move(_queue.front());
    _queue.pop_front();
    const uint64_t dropped = _dropped;
    lock.unlock();
    // While stopping nothing waits: what cannot be written at once is left out.
    const bool written = _writeAll(line, !stopping);
    if (written && dropped > _droppedReported) {
      std::cerr << "[Service] " << dropped - _droppedReported
                << " lines for standard output were dropped because nobody read it" << std::endl;
      _droppedReported = dropped;
    }
    lock.lock();
    if (!written && stopping) return;
  }
}

// Writes when the descriptor has room; while it has none, looks every pollMs whether the printer
// is stopping, and gives up then.
bool LinePrinter::_writeAll(const std::string& bytes, bool wait) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    pollfd target{_fd, POLLOUT, 0};
    const int ready = ::poll(&target, 1, wait ? pollMs : 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (target.revents & (POLLERR | POLLNVAL | POLLHUP))) return false;
    if (ready == 0) {
      std::lock_guard lock(_mutex);
      if (_stopping || !wait) return false;
      continue;
    }
    const ssize_t n = ::write(_fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace sonavi::service
