// Fault injection for tests of clients: given statuses, bodies and delays for the next calls.
#include "service_fixture.h"

namespace sonavi::service::test {
namespace {

// The tests start from a logged-in account, because the routes they disturb, such as balance and
// pull, answer 200 to it. An error status on those calls therefore comes from the fault and not
// from a missing login.
class FaultsTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    _login = login("a@example.com");
  }
  Login _login;
};

TEST_F(FaultsTest, TheNextCallsAnswerTheGivenStatusAndBody) {
  auto api = as(_login);
  ASSERT_EQ(statusOf(api.post("/__test/fault", {{"path", "/api/user/balance"},
                                                {"count", 2},
                                                {"status", 503},
                                                {"body", {{"code", "X"}, {"error", "维护中"}}}})),
            200);
  // A count of 2 covers exactly these two calls; the third one below reaches the real route again.
  for (int i = 0; i < 2; ++i) {
    auto answer = api.get("/api/user/balance");
    EXPECT_EQ(statusOf(answer), 503);
    EXPECT_EQ(bodyOf(answer)["error"], "维护中");
  }
  EXPECT_EQ(statusOf(api.get("/api/user/balance")), 200);
}

TEST_F(FaultsTest, FaultsMatchMethodAndPathOnly) {
  auto api = as(_login);
  // Without a count the fault serves one call. The balance request differs in method and path, so
  // it passes and does not use the fault up; the first pull then gets 500 and the second 200.
  api.post("/__test/fault", {{"path", "/api/sync/pull"}, {"method", "POST"}, {"status", 500}});
  EXPECT_EQ(statusOf(api.get("/api/user/balance")), 200);
  auto failed = api.post("/api/sync/pull", {{"table", "words"}, {"lastSyncAt", nullptr}});
  EXPECT_EQ(statusOf(failed), 500);
  EXPECT_EQ(statusOf(api.post("/api/sync/pull", {{"table", "words"}, {"lastSyncAt", nullptr}})), 200);
}

TEST_F(FaultsTest, ATextBodyAndAnEmptyBody) {
  auto api = as(_login);
  // A body given as a JSON string goes out as plain text, without quotes around it, and a fault
  // without a body answers with none. Both faults are pending at once, each waiting for its own
  // path.
  api.post("/__test/fault", {{"path", "/api/user/profile"}, {"status", 429}, {"body", "slow down"}});
  api.post("/__test/fault", {{"path", "/api/user/devices"}, {"status", 502}});
  auto text = api.get("/api/user/profile");
  EXPECT_EQ(statusOf(text), 429);
  EXPECT_EQ(text->body, "slow down");
  auto empty = api.get("/api/user/devices");
  EXPECT_EQ(statusOf(empty), 502);
  EXPECT_TRUE(empty->body.empty());
}

TEST_F(FaultsTest, ADelayOnlyHoldsTheCallBack) {
  auto api = as(_login);
  // With no status in the fault, the real answer still goes out, only later, so the balance of 100
  // is checked too. The clock starts after the fault is set, so that only the delayed call is
  // measured, and it is a steady clock, which changes of the system time do not move.
  api.post("/__test/fault", {{"path", "/api/user/balance"}, {"delayMs", 400}});
  const auto start = std::chrono::steady_clock::now();
  auto answer = api.get("/api/user/balance");
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(statusOf(answer), 200);
  EXPECT_EQ(bodyOf(answer)["balance"], 100);
  EXPECT_GE(waited, std::chrono::milliseconds(400));
}

TEST_F(FaultsTest, ClearingRemovesEveryFault) {
  auto api = as(_login);
  // The count is well above the single call that follows: if clearing did nothing, that call would
  // still get 500.
  api.post("/__test/fault", {{"path", "/api/user/balance"}, {"count", 5}, {"status", 500}});
  EXPECT_EQ(statusOf(api.del("/__test/fault")), 200);
  EXPECT_EQ(statusOf(api.get("/api/user/balance")), 200);
}

TEST_F(FaultsTest, BadFaultsAreRefused) {
  auto api = as(_login);
  // Each fault breaks one rule: no path, a status of 42, a count of zero, a negative delay, a path
  // that is not a string. The dumped JSON in the message tells which one got through.
  for (const Json& fault : {Json{{"count", 1}}, Json{{"path", "/x"}, {"status", 42}}, Json{{"path", "/x"}, {"count", 0}},
                            Json{{"path", "/x"}, {"delayMs", -1}}, Json{{"path", 5}}})
    EXPECT_EQ(statusOf(api.post("/__test/fault", fault)), 400) << fault.dump();
}

class WithoutTestRoutes : public ServiceTest {
 protected:
  // An empty list starts the service without --dev or --test, and then the test routes must answer
  // 404, as if they did not exist.
  std::vector<std::string> serviceArgs() const override { return {}; }
};

TEST_F(WithoutTestRoutes, FaultsCannotBeSet) {
  EXPECT_EQ(statusOf(anonymous().post("/__test/fault", {{"path", "/api/user/balance"}, {"status", 500}})), 404);
  EXPECT_EQ(statusOf(anonymous().post("/__test/grant", {{"points", 5}})), 404);
}

}  // namespace
}  // namespace sonavi::service::test

namespace sonavi::service::test {
namespace {

class TestFlagOnly : public ServiceTest {
 protected:
  std::vector<std::string> serviceArgs() const override { return {"--test"}; }
};

// The --test flag opens the fault route but must not print login codes as --dev does. The order
// matters: the fault is spent by the first query, send-code gives the service a code it could
// print, and the output is searched only after that.
TEST_F(TestFlagOnly, FaultsWorkButCodesStayUnprinted) {
  auto api = anonymous();
  EXPECT_EQ(statusOf(api.post("/__test/fault", {{"path", "/api/ecdict/query"}, {"status", 503}})), 200);
  EXPECT_EQ(statusOf(api.get("/api/ecdict/query", {{"word", "go"}})), 503);
  EXPECT_EQ(statusOf(api.post("/api/auth/send-code", {{"email", "a@example.com"}})), 200);
  EXPECT_EQ(statusOf(api.get("/api/ecdict/query", {{"word", "go"}})), 200);
  for (const auto& line : service().stdoutLines()) EXPECT_EQ(line.find("login code"), std::string::npos) << line;
}

}  // namespace
}  // namespace sonavi::service::test
