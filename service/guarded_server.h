// An httplib::Server that serves each connection itself, so that a connection can be judged
// before and while it is served: a whole request head must arrive within a deadline (not just
// each read), an idle kept-alive connection goes after a while, and one client address holds at
// most a few connections at once.
#pragma once

#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace sonavi::service {

struct ConnectionLimits {
  std::chrono::milliseconds headDeadline{10000};
  std::chrono::milliseconds idleTimeout{5000};
  int perAddress = 32;
  // Connections from this address (a reverse proxy in front) are not counted per address.
  std::string exemptAddress;
};

class GuardedServer : public httplib::Server {
 public:
  explicit GuardedServer(ConnectionLimits limits);

  // Connections open now from the address (for tests and the log).
  int connectionsFrom(const std::string& address) const;

 private:
  bool process_and_close_socket(socket_t sock) override;
  bool _admit(const std::string& address);
  void _release(const std::string& address);

  const ConnectionLimits _limits;
  mutable std::mutex _mutex;
  std::map<std::string, int> _open;
};

}  // namespace sonavi::service
