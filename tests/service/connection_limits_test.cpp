// The service's own guard against slow and hoarding clients: the whole request head within its
// deadline, and a bounded number of connections per client address.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "raw_http.h"
#include "service_fixture.h"

namespace sonavi::service::test {
namespace {

// A plain TCP connection from a chosen loopback address, written by hand.
class RawClient {
 public:
  RawClient(int port, const char* from = "127.0.0.1") {
    _fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    inet_pton(AF_INET, from, &source.sin_addr);
    ::bind(_fd, reinterpret_cast<sockaddr*>(&source), sizeof source);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    _connected = ::connect(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    timeval wait{10, 0};
    ::setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  }
  ~RawClient() { ::close(_fd); }
  bool connected() const { return _connected; }
  void send(const std::string& bytes) { static_cast<void>(::send(_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL)); }
  // The first answer's head (or what came before the peer closed).
  std::string receiveHead() {
    std::string out;
    char buffer[1024];
    while (out.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(_fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }
  std::string receiveAll() {
    std::string out;
    char buffer[1024];
    for (;;) {
      const ssize_t n = ::recv(_fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }

 private:
  int _fd = -1;
  bool _connected = false;
};

const std::string kHead = "GET /api/user/balance HTTP/1.1\r\nHost: localhost\r\n";

class ConnectionLimitsTest : public ServiceTest {
 protected:
  std::vector<std::string> serviceArgs() const override {
    return {"--dev", "--head-timeout", "1", "--read-timeout", "5", "--connections-per-address", "4"};
  }
};

TEST_F(ConnectionLimitsTest, AHeadTrickledInPiecesIsCutAtTheHeadDeadline) {
  RawClient trickle(service().port());
  ASSERT_TRUE(trickle.connected());
  trickle.send(kHead);
  // Each piece comes well within the read timeout, but the head as a whole takes three seconds.
  for (int i = 0; i < 6; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    trickle.send("X-Piece: " + std::to_string(i) + "\r\n");
  }
  trickle.send("\r\n");
  EXPECT_EQ(trickle.receiveHead().find("HTTP/1.1 401"), std::string::npos);

  RawClient whole(service().port());
  whole.send(kHead + "\r\n");
  EXPECT_EQ(whole.receiveHead().rfind("HTTP/1.1 401", 0), 0u);
}

TEST_F(ConnectionLimitsTest, OneAddressHoldsAtMostItsConnections) {
  std::vector<std::unique_ptr<RawClient>> held;
  for (int i = 0; i < 4; ++i) {
    held.push_back(std::make_unique<RawClient>(service().port(), "127.0.0.2"));
    ASSERT_TRUE(held.back()->connected());
  }
  // Give the service time to take the four connections in.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  RawClient fifth(service().port(), "127.0.0.2");
  fifth.send(kHead + "\r\n");
  const std::string refused = fifth.receiveAll();
  EXPECT_EQ(refused.rfind("HTTP/1.1 429", 0), 0u) << refused;
  EXPECT_NE(refused.find("操作过于频繁，请稍后再试"), std::string::npos);

  // Another address is served meanwhile.
  EXPECT_EQ(statusOf(anonymous().get("/api/user/balance")), 401);

  // A connection let go makes room again.
  held.pop_back();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  RawClient again(service().port(), "127.0.0.2");
  again.send(kHead + "\r\n");
  EXPECT_EQ(again.receiveHead().rfind("HTTP/1.1 401", 0), 0u);
}

// An answer given before the route read its body (here an injected failure) leaves the rest of the
// body on the connection; the next request on it must still be read from its start.
TEST_F(ServiceTest, AnAnswerGivenBeforeTheBodyWasReadLeavesTheConnectionInStep) {
  const std::string body = R"({"table":"words","records":[]})";
  const std::string push = "POST /api/sync/push HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n"
                           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  ASSERT_EQ(statusOf(anonymous().post("/__test/fault", {{"path", "/api/sync/push"}, {"method", "POST"},
                                                        {"status", 500}, {"count", 1}})),
            200);
  RawConnection connection(service().port());
  ASSERT_TRUE(connection.send(push));
  EXPECT_EQ(connection.answer().rfind("HTTP/1.1 500", 0), 0u);
  // The same push again, now past the fault, and a plain call after it.
  ASSERT_TRUE(connection.send(push + "GET /api/user/balance HTTP/1.1\r\nHost: localhost\r\n\r\n"));
  EXPECT_EQ(connection.answer().rfind("HTTP/1.1 401", 0), 0u);
  EXPECT_EQ(connection.answer().rfind("HTTP/1.1 401", 0), 0u);
}

}  // namespace
}  // namespace sonavi::service::test
