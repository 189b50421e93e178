// Slow clients against the service alone: a body trickled in is cut at its deadline, a stop ends
// within seconds though bodies trickle in, a burst of connections waits to be accepted instead of
// being dropped, and connections waiting for a worker take the place of kept-alive idle ones.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "raw_http.h"
#include "service_fixture.h"

namespace sonavi::service::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A connection that sends a request's head announcing a large body, then the body a byte a second.
class Trickle {
 public:
  explicit Trickle(int port) : _fd(::socket(AF_INET, SOCK_STREAM, 0)) {
    _open = connectToLoopback(_fd, port);
    const std::string head =
        "POST /api/auth/send-code HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n"
        "Content-Length: 1000000\r\n\r\n{\"email\":\"";
    _open = _open && ::send(_fd, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size());
  }
  ~Trickle() { ::close(_fd); }
  bool open() const { return _open; }
  // Sends a byte a second until the service answers or closes, or the time is up; true when it did.
  bool untilClosed(std::chrono::seconds atMost) {
    const auto until = Clock::now() + atMost;
    while (Clock::now() < until) {
      if (::send(_fd, "a", 1, MSG_NOSIGNAL) != 1) return true;
      pollfd p{_fd, POLLIN, 0};
      if (::poll(&p, 1, 1000) > 0) return true;  // an answer, or the end of the connection
    }
    return false;
  }

 private:
  int _fd;
  bool _open;
};

TEST_F(ServiceTest, ABodyTrickledInIsCutAtItsDeadline) {
  Trickle trickle(service().port());
  ASSERT_TRUE(trickle.open());
  const auto started = Clock::now();
  // Each byte comes well within the read timeout; the body as a whole would take eleven days.
  EXPECT_TRUE(trickle.untilClosed(120s)) << "the body had no deadline";
  EXPECT_LT(Clock::now() - started, 60s);
  // The service goes on serving.
  EXPECT_EQ(statusOf(anonymous().get("/api/user/balance")), 401);
}

TEST_F(ServiceTest, AStopEndsWithinSecondsThoughBodiesTrickleIn) {
  std::vector<std::unique_ptr<Trickle>> trickles;
  for (int i = 0; i < 4; ++i) {
    trickles.push_back(std::make_unique<Trickle>(service().port()));
    ASSERT_TRUE(trickles.back()->open());
  }
  std::vector<std::thread> senders;
  for (auto& t : trickles) senders.emplace_back([&t] { t->untilClosed(40s); });
  std::this_thread::sleep_for(1500ms);
  // terminate() waits ten seconds before it kills the service, and then answers -1.
  EXPECT_EQ(service().terminate(), 0) << "the stop waited for the trickling bodies";
  for (auto& s : senders) s.join();
}

// A connection started without waiting for it: true once it is established within the time.
int connectedWithin(const std::vector<int>& fds, std::chrono::milliseconds wait) {
  std::vector<bool> done(fds.size(), false);
  int connected = 0;
  const auto until = Clock::now() + wait;
  while (Clock::now() < until && connected < static_cast<int>(fds.size())) {
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (done[i]) continue;
      pollfd p{fds[i], POLLOUT, 0};
      if (::poll(&p, 1, 0) > 0) {
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(fds[i], SOL_SOCKET, SO_ERROR, &error, &length);
        done[i] = true;
        connected += error == 0;
      }
    }
    std::this_thread::sleep_for(20ms);
  }
  return connected;
}

TEST_F(ServiceTest, ABurstOfConnectionsWaitsToBeAcceptedWhileTheServiceIsBusy) {
  // A stopped service accepts nothing: every connection of the burst waits in the listen queue.
  ASSERT_EQ(::kill(service().pid(), SIGSTOP), 0);
  std::vector<int> fds;
  for (int i = 0; i < 100; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    static_cast<void>(connectToLoopback(fd, service().port()));  // non-blocking: it completes later
    fds.push_back(fd);
  }
  const int connected = connectedWithin(fds, 2000ms);
  ::kill(service().pid(), SIGCONT);
  EXPECT_EQ(connected, 100) << "the listen queue held only " << connected;
  for (const int fd : fds) ::close(fd);
  EXPECT_EQ(statusOf(anonymous().get("/api/user/balance")), 401);
}

class FewWorkersTest : public ServiceTest {
 protected:
  std::vector<std::string> serviceArgs() const override {
    return {"--dev", "--workers", "8", "--read-timeout", "30"};
  }
};

TEST_F(FewWorkersTest, KeptAliveIdleConnectionsMakeRoomForWaitingOnes) {
  // Every worker holds a kept-alive connection that has been answered and says nothing more.
  std::vector<std::unique_ptr<RawConnection>> idle;
  const std::string request = "GET /api/user/balance HTTP/1.1\r\nHost: localhost\r\n\r\n";
  for (int i = 0; i < 8; ++i) {
    idle.push_back(std::make_unique<RawConnection>(service().port()));
    ASSERT_TRUE(idle.back()->send(request));
    ASSERT_EQ(idle.back()->answer().rfind("HTTP/1.1 401", 0), 0u);
  }
  // New clients are answered long before the idle ones would time out (30 s); RawConnection
  // gives up on an answer after ten seconds.
  int answered = 0;
  std::vector<std::thread> clients;
  std::atomic<int> count = 0;
  for (int i = 0; i < 8; ++i)
    clients.emplace_back([&] {
      RawConnection fresh(service().port());
      if (fresh.send(request) && fresh.answer().rfind("HTTP/1.1 401", 0) == 0) ++count;
    });
  for (auto& c : clients) c.join();
  answered = count;
  EXPECT_EQ(answered, 8);
}

}  // namespace
}  // namespace sonavi::service::test
