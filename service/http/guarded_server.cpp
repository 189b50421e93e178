#include "http/guarded_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

namespace sonavi::service {

namespace {

using Clock = std::chrono::steady_clock;

void addressOf(const sockaddr_storage& addr, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&addr);
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    port = ntohs(v4->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&addr);
    inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    port = ntohs(v6->sin6_port);
  }
  ip = text;
}

// Waits until fd is ready for the events or the time is up.
bool waitFor(int fd, short events, std::chrono::milliseconds wait) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int n = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, wait.count())));
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

// The connection as the library reads and writes it. Reads are buffered (the library reads the
// head a byte at a time); while a head deadline is armed no read waits past it, while a body
// deadline is armed none waits past the time by which the bytes read so far plus the next should
// have come, and once the server stops no read or write waits past its grace.
class GuardedStream : public httplib::Stream {
 public:
  GuardedStream(int fd, std::chrono::milliseconds readTimeout, std::chrono::milliseconds writeTimeout,
                const ConnectionLimits& limits, std::function<bool()> stopping)
      : _fd(fd),
        _readTimeout(readTimeout),
        _writeTimeout(writeTimeout),
        _limits(limits),
        _stopping(std::move(stopping)) {}

  void armHeadDeadline(Clock::time_point deadline) { _deadline = deadline; }
  void disarm() {
    _deadline.reset();
    _bodyStart.reset();
  }
  // A read was refused because a deadline had passed.
  bool missedDeadline() const { return _missed; }
  // Bytes handed out since the head ended: what the route read of its body. From now on the
  // body's deadline holds.
  void startBody() {
    _bodyRead = 0;
    _bodyStart = Clock::now();
  }
  std::uint64_t bodyRead() const { return _bodyRead; }
  bool hasBufferedBytes() const { return _begin < _end; }

  bool is_readable() const override { return hasBufferedBytes() || _wait(POLLIN, _readTimeout, true); }
  bool is_writable() const override { return _wait(POLLOUT, _writeTimeout, false); }

  ssize_t read(char* ptr, size_t size) override {
    if (!hasBufferedBytes()) {
      if (!_wait(POLLIN, _readTimeout, true)) return -1;
      ssize_t n;
      do n = ::recv(_fd, _buffer, sizeof _buffer, 0);
      while (n < 0 && errno == EINTR);
      if (n <= 0) return n;
      _begin = 0;
      _end = static_cast<std::size_t>(n);
    }
    const std::size_t count = std::min(size, _end - _begin);
    std::memcpy(ptr, _buffer + _begin, count);
    _begin += count;
    _bodyRead += count;
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n;
    do n = ::send(_fd, ptr, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t length = sizeof addr;
    if (::getpeername(_fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0) addressOf(addr, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t length = sizeof addr;
    if (::getsockname(_fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0) addressOf(addr, ip, port);
  }
  socket_t socket() const override { return _fd; }

 private:
  // The time by which a read must be done, when a deadline or the stop holds one.
  std::optional<Clock::time_point> _limit(bool reading) const {
    std::optional<Clock::time_point> limit;
    auto narrow = [&limit](Clock::time_point t) { limit = limit ? std::min(*limit, t) : t; };
    if (reading && _deadline) narrow(*_deadline);
    if (reading && _bodyStart && _limits.bodyBytesPerSecond > 0)
      narrow(*_bodyStart + _limits.bodyGrace +
             std::chrono::milliseconds((_bodyRead + 1) * 1000 / _limits.bodyBytesPerSecond));
    if (!_stopSeen && _stopping()) _stopSeen = Clock::now();
    if (_stopSeen) narrow(*_stopSeen + _limits.stopGrace);
    return limit;
  }

  // Waits in short steps, so that a stop is seen while a read or write waits.
  bool _wait(short events, std::chrono::milliseconds timeout, bool reading) const {
    const auto end = Clock::now() + timeout;
    for (;;) {
      const auto now = Clock::now();
      const auto limit = _limit(reading);
      const auto until = limit ? std::min(end, *limit) : end;
      if (now >= until) {
        if (limit && now >= *limit) _missed = true;
        return false;
      }
      const auto step = std::min(std::chrono::duration_cast<std::chrono::milliseconds>(until - now) +
                                     std::chrono::milliseconds(1),
                                 std::chrono::milliseconds(200));
      if (waitFor(_fd, events, step)) return true;
    }
  }

  const int _fd;
  const std::chrono::milliseconds _readTimeout;
  const std::chrono::milliseconds _writeTimeout;
  const ConnectionLimits& _limits;
  const std::function<bool()> _stopping;
  std::optional<Clock::time_point> _deadline;
  std::optional<Clock::time_point> _bodyStart;
  mutable std::optional<Clock::time_point> _stopSeen;
  mutable bool _missed = false;
  std::uint64_t _bodyRead = 0;
  char _buffer[4096];
  std::size_t _begin = 0;
  std::size_t _end = 0;
};

// httplib's thread pool, counting the connections that wait for one of its threads and the
// threads that serve one.
class CountingPool : public httplib::TaskQueue {
 public:
  CountingPool(std::size_t threads, std::atomic<int>& waiting, std::atomic<int>& busy)
      : _pool(threads), _waiting(waiting), _busy(busy) {}
  void enqueue(std::function<void()> fn) override {
    ++_waiting;
    _pool.enqueue([this, fn = std::move(fn)] {
      --_waiting;
      ++_busy;
      fn();
      --_busy;
    });
  }
  void shutdown() override { _pool.shutdown(); }

 private:
  httplib::ThreadPool _pool;
  std::atomic<int>& _waiting;
  std::atomic<int>& _busy;
};

// What is left of a request's body once its answer has gone out.
struct BodyLeft {
  std::uint64_t bytes = 0;
  bool unknown = false;  // chunked, or the client waits for "100 Continue"
};

BodyLeft bodyAnnounced(const httplib::Request& req) {
  BodyLeft body;
  if (req.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos ||
      !req.get_header_value("Expect").empty()) {
    body.unknown = true;
  } else if (req.has_header("Content-Length")) {
    try {
      body.bytes = std::stoull(req.get_header_value("Content-Length"));
    } catch (const std::exception&) {
      body.unknown = true;
    }
  }
  return body;
}

// A route may answer without reading its body (a refused login, an injected fault). The rest
// of the body is read and dropped, so the next request on the connection starts where it should;
// a large or unknown rest ends the connection instead.
bool skipBodyLeft(GuardedStream& stream, const BodyLeft& announced) {
  constexpr std::uint64_t kMostSkipped = 16 * 1024 * 1024;
  if (announced.unknown) return false;
  if (stream.bodyRead() >= announced.bytes) return true;
  std::uint64_t left = announced.bytes - stream.bodyRead();
  if (left > kMostSkipped) return false;
  char scratch[8192];
  while (left > 0) {
    const ssize_t n = stream.read(scratch, static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof scratch)));
    if (n <= 0) return false;
    left -= static_cast<std::uint64_t>(n);
  }
  return true;
}

void closeConnection(socket_t sock) {
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
}

std::string tooManyConnectionsAnswer() {
  const std::string body =
      R"({"code":"RATE_LIMITED","error":"操作过于频繁，请稍后再试","message":"too many connections from this address"})";
  return "HTTP/1.1 429 Too Many Requests\r\nContent-Type: application/json; charset=utf-8\r\nConnection: close\r\n"
         "Content-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

GuardedServer::GuardedServer(ConnectionLimits limits) : _limits(std::move(limits)) {
  // httplib's default also sets SO_REUSEPORT, with which a second service on the same port listens
  // beside the first and the kernel shares new connections between them. SO_REUSEADDR alone still
  // lets a restart take the port while old connections wait in TIME_WAIT, and makes a port in use
  // a bind error.
  set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
}

void GuardedServer::setWorkers(int workers) {
  _workers = std::max(1, workers);
  new_task_queue = [this] { return new CountingPool(static_cast<std::size_t>(_workers.load()), _waiting, _busy); };
}

bool GuardedServer::setBacklog(int backlog) {
  // Linux takes a second listen() on a listening socket as a new length for its queue.
  const socket_t sock = svr_sock_;
  return sock != INVALID_SOCKET && ::listen(sock, backlog) == 0;
}

int GuardedServer::connectionsFrom(const std::string& address) const {
  std::lock_guard lock(_mutex);
  const auto it = _open.find(address);
  return it == _open.end() ? 0 : it->second;
}

bool GuardedServer::_admit(const std::string& address) {
  if (address == _limits.exemptAddress) return true;
  std::lock_guard lock(_mutex);
  int& open = _open[address];
  if (open >= _limits.perAddress) return false;
  ++open;
  return true;
}

void GuardedServer::_release(const std::string& address) {
  if (address == _limits.exemptAddress) return;
  std::lock_guard lock(_mutex);
  if (const auto it = _open.find(address); it != _open.end() && --it->second <= 0) _open.erase(it);
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  using std::chrono::microseconds;
  const auto readTimeout =
      std::chrono::duration_cast<milliseconds>(seconds(read_timeout_sec_) + microseconds(read_timeout_usec_));
  const auto writeTimeout =
      std::chrono::duration_cast<milliseconds>(seconds(write_timeout_sec_) + microseconds(write_timeout_usec_));
  GuardedStream stream(sock, readTimeout, writeTimeout, _limits, [this] { return svr_sock_ == INVALID_SOCKET; });
  std::string address;
  int port = 0;
  stream.get_remote_ip_and_port(address, port);
  if (!_admit(address)) {
    // The answer may go out before the request is read; the connection ends either way.
    static const std::string answer = tooManyConnectionsAnswer();
    static_cast<void>(::send(sock, answer.data(), answer.size(), MSG_NOSIGNAL));
    closeConnection(sock);
    return true;
  }
  bool ok = true;
  for (std::size_t served = 0; served < keep_alive_max_count_; ++served) {
    // Wait for the next request in short steps, so a stopping server lets idle connections go,
    // and so does one whose workers are all taken while connections wait for one. (A connection
    // that merely waits the moment until a free worker takes it is no reason: a proxy that keeps
    // its connections to the service open may be sending its next request on this one just then,
    // and would answer its client 502 for it.)
    const auto idleUntil = Clock::now() + _limits.idleTimeout;
    bool readable = stream.hasBufferedBytes();
    auto starved = [this] { return _waiting > 0 && _busy >= _workers; };
    while (!readable && svr_sock_ != INVALID_SOCKET && Clock::now() < idleUntil && (served == 0 || !starved()))
      readable = waitFor(sock, POLLIN, std::min(milliseconds(200), std::chrono::duration_cast<milliseconds>(
                                                                        idleUntil - Clock::now())));
    if (!readable || svr_sock_ == INVALID_SOCKET) break;
    // From its first byte, the whole head must arrive within the deadline.
    stream.armHeadDeadline(Clock::now() + _limits.headDeadline);
    const bool last = served + 1 == keep_alive_max_count_ || svr_sock_ == INVALID_SOCKET;
    bool closed = false;
    BodyLeft announced;
    bool headRead = false;
    ok = process_request(stream, last, closed, [&](httplib::Request& req) {
      stream.disarm();
      stream.startBody();
      announced = bodyAnnounced(req);
      headRead = true;
    });
    stream.disarm();
    // A client that missed the deadline was answered 400 if anything; it gets no second head.
    if (!ok || closed || stream.missedDeadline() || !headRead) break;
    if (!skipBodyLeft(stream, announced)) break;
  }
  _release(address);
  closeConnection(sock);
  return ok;
}

}  // namespace sonavi::service
