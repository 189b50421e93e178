// An httplib::Server that serves each connection itself, so that a connection can be judged
// before and while it is served: a whole request head must arrive within a deadline (not just
// each read), a body at a least pace after a grace, an idle kept-alive connection goes after a
// while (at once when connections wait for a worker), one client address holds at most a few
// connections at once, and a stopping server lets every connection go within seconds.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace sonavi::service {

struct ConnectionLimits {
  std::chrono::milliseconds headDeadline{10000};
  std::chrono::milliseconds idleTimeout{5000};
  // A body must have arrived bodyGrace after its head plus a second per bodyBytesPerSecond of it.
  std::chrono::milliseconds bodyGrace{30000};
  std::uint64_t bodyBytesPerSecond = 16 * 1024;
  // A stopping server waits this long for reads and writes under way, then ends them.
  std::chrono::milliseconds stopGrace{2000};
  int perAddress = 32;
  // Connections from this address (a reverse proxy in front) are not counted per address.
  std::string exemptAddress;
};

class GuardedServer : public httplib::Server {
 public:
  explicit GuardedServer(ConnectionLimits limits);

  // Connections open now from the address (for tests and the log).
  int connectionsFrom(const std::string& address) const;
  // Connections are served by this many threads; those that come while all are busy wait.
  void setWorkers(int workers);
  // After a bind: lets this many connections wait to be accepted (httplib's own is 5).
  bool setBacklog(int backlog);

 private:
  bool process_and_close_socket(socket_t sock) override;
  bool _admit(const std::string& address);
  void _release(const std::string& address);

  const ConnectionLimits _limits;
  mutable std::mutex _mutex;
  std::map<std::string, int> _open;
  std::atomic<int> _waiting{0};  // connections accepted that no worker serves yet
  std::atomic<int> _busy{0};     // workers serving a connection
  std::atomic<int> _workers{1};
};

}  // namespace sonavi::service
