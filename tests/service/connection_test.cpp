// One connection carries a client's whole run of requests.
#include "raw_http.h"
#include "service_fixture.h"

namespace sonavi::service::test {
namespace {

using ConnectionTest = ServiceTest;

TEST_F(ConnectionTest, OneConnectionCarriesManyRequests) {
  const Login user = login("a@example.com");
  constexpr int count = 50;
  // The loop ends at the first failed send or non-200 answer, so the count compared at the end
  // tells how far the connection got: if it closed after ten answers, the test would report 10
  // against 50.
  RawConnection connection(service().port());
  int answered = 0;
  for (int i = 0; i < count; ++i) {
    if (!connection.send("GET /api/user/balance HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + user.token +
                         "\r\n\r\n"))
      break;
    const std::string answer = connection.answer();
    if (answer.rfind("HTTP/1.1 200", 0) != 0) break;
    ++answered;
  }
  EXPECT_EQ(answered, count);
}

}  // namespace
}  // namespace sonavi::service::test
