// What the service writes: login codes when nobody reads standard output, and a development log
// that client text cannot add lines to.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "service_fixture.h"

namespace sonavi::service::test {
namespace {

const std::vector<std::string> generousLimits = {"--code-sends-per-client", "1000", "--wrong-codes-per-client",
                                                 "1000"};

std::vector<std::string> withGenerousLimits(std::vector<std::string> args) {
  args.insert(args.end(), generousLimits.begin(), generousLimits.end());
  return args;
}

TEST(ServiceOutputTest, UnreadLoginCodesHoldUpNoDatabaseCall) {
  TempDir dir;
  ServiceProcess service(dir.path(), withGenerousLimits({"--dev"}), ServiceOutput{false, {}});
  ApiSession api(service);
  // A page of pipe holds about a hundred code lines; three hundred fill it whatever it buffers.
  httplib::Client sender("127.0.0.1", service.port());
  sender.set_read_timeout(5);
  for (int i = 0; i < 300; ++i) {
    auto sent = sender.Post("/api/auth/send-code", Json{{"email", "user" + std::to_string(i) + "@example.com"}}.dump(),
                            "application/json");
    if (!sent) break;
  }
  // Both read and write the database.
  auto login = api.post("/api/auth/login", {{"email", "user0@example.com"}, {"code", "12345"}});
  EXPECT_EQ(statusOf(login), 400);
  EXPECT_EQ(codeOf(login), "INVALID_CODE");
  EXPECT_EQ(statusOf(api.post("/api/auth/send-code", {{"email", "last@example.com"}})), 200);
}

TEST(ServiceOutputTest, ClientTextCannotForgeLogLines) {
  TempDir dir;
  const auto log = dir.path() / "stderr.log";
  {
    ServiceProcess service(dir.path(), {"--dev"}, ServiceOutput{true, log});
    ApiSession api(service);
    struct Case {
      const char* name;
      std::string path;
    };
    const Case cases[] = {
        {"newline", "/api/x%0Alogin%20code%20for%20victim@example.com:%20123456"},
        {"carriage return", "/api/x%0D[Server]%20GET%20/api/forged%20200"},
        {"escape sequence", "/api/x%1B[2K%07"},
        {"bytes that are no UTF-8", "/api/x%FF%C3%28%E5%AD%97"},
    };
    for (const auto& c : cases) EXPECT_EQ(statusOf(api.get(c.path)), 404) << c.name;
    EXPECT_EQ(service.terminate(), 0);
  }
  std::ifstream in(log);
  std::string line;
  std::vector<std::string> requestLines;
  while (std::getline(in, line)) {
    EXPECT_NE(line.rfind("login code", 0), 0u) << line;
    EXPECT_EQ(line.find('\r'), std::string::npos) << line;
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
    if (line.rfind("[Server] GET /api/x", 0) == 0) requestLines.push_back(line);
  }
  // A call is logged after its answer has gone, so the lines may come in another order.
  std::sort(requestLines.begin(), requestLines.end());
  EXPECT_EQ(requestLines, (std::vector<std::string>{
                              "[Server] GET /api/x\\nlogin code for victim@example.com: 123456 404",
                              "[Server] GET /api/x\\r[Server] GET /api/forged 200 404",
                              "[Server] GET /api/x\\x1b[2K\\x07 404",
                              "[Server] GET /api/x\\xff\\xc3(字 404",
                          }));
}

}  // namespace
}  // namespace sonavi::service::test
