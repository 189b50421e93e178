// The service behind nginx with the shipped config: TLS at the edge, the request head deadline,
// the body limit, the per-address call limit, and the client address handed to the service.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "nginx_front.h"
#include "service_fixture.h"

namespace sonavi::service::test {
namespace {

// One TLS connection written by hand, so a request head can be sent in pieces.
class RawTls {
 public:
  explicit RawTls(int port) {
    _ctx = SSL_CTX_new(TLS_client_method());
    _fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return;
    _ssl = SSL_new(_ctx);
    SSL_set_fd(_ssl, _fd);
    _connected = SSL_connect(_ssl) == 1;
  }
  ~RawTls() {
    if (_ssl) SSL_free(_ssl);
    if (_fd >= 0) ::close(_fd);
    SSL_CTX_free(_ctx);
  }
  bool connected() const { return _connected; }
  bool send(const std::string& bytes) { return SSL_write(_ssl, bytes.data(), static_cast<int>(bytes.size())) > 0; }
  // Everything until the peer closes, or the first answer's bytes when it keeps the connection.
  std::string receive() {
    timeval wait{5, 0};
    ::setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string out;
    char buffer[4096];
    for (;;) {
      const int n = SSL_read(_ssl, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
      if (out.find("\r\n\r\n") != std::string::npos) break;
    }
    return out;
  }

 private:
  SSL_CTX* _ctx = nullptr;
  SSL* _ssl = nullptr;
  int _fd = -1;
  bool _connected = false;
};

class ProxyTest : public ServiceTest {
 protected:
  std::vector<std::string> serviceArgs() const override {
    return {"--dev", "--recogniser", "fixture", "--asr-delay-ms", "0", "--trusted-proxy", "127.0.0.1"};
  }
  void SetUp() override {
    // A write to a connection nginx has closed must fail, not end the test program.
    ::signal(SIGPIPE, SIG_IGN);
    ServiceTest::SetUp();
    _front = std::make_unique<NginxFront>(_dir.path(), service().port(), "1s");
  }
  void TearDown() override { _front.reset(); }
  std::unique_ptr<httplib::SSLClient> client() {
    auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", _front->port());
    c->set_ca_cert_path(_front->certPath().c_str());
    c->enable_server_certificate_verification(true);
    c->set_connection_timeout(5);
    c->set_read_timeout(10);
    return c;
  }
  std::unique_ptr<NginxFront> _front;
};

TEST_F(ProxyTest, ALoginThroughTheProxyWorksOverVerifiedTls) {
  auto c = client();
  const Json address = {{"email", "learner@example.com"}};
  auto sent = c->Post("/api/auth/send-code", address.dump(), "application/json");
  ASSERT_EQ(statusOf(sent), 200) << (sent ? sent->body : httplib::to_string(sent.error()));
  const Json login = {{"email", "learner@example.com"},
                      {"code", service().waitForCode("learner@example.com")},
                      {"deviceName", "PC-01 (Linux)"}};
  auto answer = c->Post("/api/auth/login", login.dump(), "application/json");
  ASSERT_EQ(statusOf(answer), 200);
  const std::string token = bodyOf(answer).value("token", "");
  ASSERT_FALSE(token.empty());
  auto profile = c->Get("/api/user/profile", {{"Authorization", "Bearer " + token}});
  EXPECT_EQ(statusOf(profile), 200);
}

TEST_F(ProxyTest, AHeadSentTooSlowlyIsCutWhileOtherCallsAreAnswered) {
  RawTls slow(_front->port());
  ASSERT_TRUE(slow.connected());
  ASSERT_TRUE(slow.send("GET /api/user/balance HTTP/1.1\r\nHost: localhost\r\n"));
  // The head deadline is one second; the rest of the head comes far too late.
  auto c = client();
  EXPECT_EQ(statusOf(c->Get("/api/user/balance")), 401);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  slow.send("X-Late: 1\r\n\r\n");
  const std::string answer = slow.receive();
  EXPECT_EQ(answer.find("HTTP/1.1 401"), std::string::npos) << answer;

  // The same head sent at once is answered, so the cut above is the deadline's.
  RawTls quick(_front->port());
  ASSERT_TRUE(quick.connected());
  ASSERT_TRUE(quick.send("GET /api/user/balance HTTP/1.1\r\nHost: localhost\r\n\r\n"));
  EXPECT_EQ(quick.receive().rfind("HTTP/1.1 401", 0), 0u);
}

TEST_F(ProxyTest, EdgeRefusalsAreJsonTheAppUnderstands) {
  auto c = client();
  // A body above the upload limit is refused before the service sees it.
  auto big = c->Post("/api/upload", std::string(12 * 1024 * 1024, 'x'), "application/octet-stream");
  EXPECT_EQ(statusOf(big), 413);
  EXPECT_EQ(codeOf(big), "PAYLOAD_TOO_LARGE");
  // The development routes are never reachable from outside.
  EXPECT_EQ(statusOf(c->Post("/__test/grant", "{}", "application/json")), 404);

  // A flood from one address: after the burst, calls are refused with the app's 429 text. Four
  // connections send at once, so the flood passes the rate however slowly a busy machine answers
  // each call (one after another at 80 ms a call stays under 20 a second and is never refused).
  std::atomic<bool> refused = false;
  std::mutex refusalMutex;
  Json refusal;
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t)
    senders.emplace_back([&] {
      auto own = client();
      for (int i = 0; i < 300 && !refused; ++i) {
        auto r = own->Get("/api/user/balance");
        if (statusOf(r) == 429) {
          std::lock_guard lock(refusalMutex);
          refused = true;
          refusal = bodyOf(r);
        }
      }
    });
  for (auto& sender : senders) sender.join();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refusal.value("error", ""), "操作过于频繁，请稍后再试");
}

// A first sync sends pull after pull as fast as the answers come: past the burst nginx slows
// them down rather than refusing one, which would stop the app's whole run.
TEST_F(ProxyTest, ASyncsCallsOneAfterAnotherAreSlowedNotRefused) {
  auto c = client();
  const Json address = {{"email", "learner@example.com"}};
  ASSERT_EQ(statusOf(c->Post("/api/auth/send-code", address.dump(), "application/json")), 200);
  const Json login = {{"email", "learner@example.com"},
                      {"code", service().waitForCode("learner@example.com")},
                      {"deviceName", "PC-01 (Linux)"}};
  const std::string token = bodyOf(c->Post("/api/auth/login", login.dump(), "application/json")).value("token", "");
  ASSERT_FALSE(token.empty());
  const httplib::Headers auth = {{"Authorization", "Bearer " + token}};
  const std::string pull = Json{{"table", "words"}, {"lastSyncAt", nullptr}, {"offset", 0}, {"limit", 50}}.dump();
  std::map<int, int> statuses;
  for (int i = 0; i < 120; ++i) ++statuses[statusOf(c->Post("/api/sync/pull", auth, pull, "application/json"))];
  EXPECT_EQ(statuses, (std::map<int, int>{{200, 120}}));
}

}  // namespace
}  // namespace sonavi::service::test
