// Login by e-mail and one-time code, tokens, devices and their limit.
#include <regex>

#include "service_fixture.h"

namespace sonavi::service::test {
namespace {

// Drives the running service through its HTTP API and checks the status and error code at each
// stage from e-mail address to authenticated call. A test asks for a code, reads it with
// waitForCode, trades it at login for a token and a device id, and then calls as that login;
// loginAs does these steps in one go. The fixtures differ in the arguments the service starts
// with, so a test has to sit under the fixture whose limits or lifetimes it relies on. Refusals
// are told apart by their code, since several share status 401 or 400.
const std::regex apiTime(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z)");

// A limit of two lets the third device of an account meet the refusal, so a test here can bind at
// most two devices to one account unless it unbinds one.
class AuthTest : public ServiceTest {
 protected:
  std::vector<std::string> serviceArgs() const override { return {"--dev", "--device-limit", "2"}; }
};

// The address goes in with capitals and must come back in lower case. No device name is passed, so
// the name expected below is the default one.
TEST_F(AuthTest, LoginWithThePrintedCodeGivesAWorkingToken) {
  const Login login = loginAs(service(), "Learner@Example.com");
  EXPECT_EQ(login.token.size(), 64u);
  EXPECT_FALSE(login.userId.empty());
  EXPECT_FALSE(login.deviceId.empty());

  auto api = as(login);
  const Json profile = bodyOf(api.get("/api/user/profile"));
  EXPECT_EQ(profile["userId"], login.userId);
  EXPECT_EQ(profile["email"], "learner@example.com");
  // regex_match needs the whole string to fit: 2024-01-02T03:04:05.678Z passes, while the same
  // time without milliseconds or with an offset in place of Z fails.
  EXPECT_TRUE(std::regex_match(profile["createdAt"].get<std::string>(), apiTime));

  const Json devices = bodyOf(api.get("/api/user/devices"));
  ASSERT_EQ(devices["devices"].size(), 1u);
  EXPECT_EQ(devices["devices"][0]["id"], login.deviceId);
  EXPECT_EQ(devices["devices"][0]["deviceName"], "PC-01 (Linux)");
  EXPECT_EQ(devices["devices"][0]["isCurrent"], true);
  EXPECT_TRUE(std::regex_match(devices["devices"][0]["lastActiveAt"].get<std::string>(), apiTime));
}

// Letter case does not make a new account, but a login that names no known device id or
// fingerprint makes a new device.
TEST_F(AuthTest, TheSecondLoginOfAnAddressFindsTheSameAccount) {
  const Login first = loginAs(service(), "a@example.com", "one");
  const Login second = loginAs(service(), "A@EXAMPLE.COM", "two");
  EXPECT_EQ(first.userId, second.userId);
  EXPECT_NE(first.deviceId, second.deviceId);
  const Json devices = bodyOf(as(second).get("/api/user/devices"));
  ASSERT_EQ(devices["devices"].size(), 2u);
  // isCurrent is relative to the token that asks. The second login asks, so the first entry is
  // false; the order of the list, earlier login first, is pinned here as well.
  EXPECT_EQ(devices["devices"][0]["isCurrent"], false);
  EXPECT_EQ(devices["devices"][1]["isCurrent"], true);
}

TEST_F(AuthTest, ACodeIsSingleUseAndBoundToItsAddress) {
  auto api = anonymous();
  ASSERT_EQ(statusOf(api.post("/api/auth/send-code", {{"email", "a@example.com"}})), 200);
  const std::string code = service().waitForCode("a@example.com");

  // The wrong address comes first, while the code is still unspent. This try must not use the code
  // up, or the login expected to succeed below would fail.
  auto other = api.post("/api/auth/login", {{"email", "b@example.com"}, {"code", code}, {"deviceName", "x"}});
  EXPECT_EQ(statusOf(other), 400);
  EXPECT_EQ(codeOf(other), "INVALID_CODE");

  EXPECT_EQ(statusOf(api.post("/api/auth/login", {{"email", "a@example.com"}, {"code", code}, {"deviceName", "x"}})),
            200);
  // The body equals the one just accepted, so the only reason left for a refusal is that the code
  // has been used.
  auto again = api.post("/api/auth/login", {{"email", "a@example.com"}, {"code", code}, {"deviceName", "x"}});
  EXPECT_EQ(statusOf(again), 400);
  EXPECT_EQ(codeOf(again), "INVALID_CODE");
}

TEST_F(AuthTest, WrongTriesUseUpTheCode) {
  auto api = anonymous();
  api.post("/api/auth/send-code", {{"email", "a@example.com"}});
  const std::string code = service().waitForCode("a@example.com");
  // The wrong code has to differ from the real one whatever that is: a real 000000 gives 111111,
  // and any other gives 000000.
  const std::string wrong = code == "000000" ? "111111" : "000000";
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(statusOf(api.post("/api/auth/login", {{"email", "a@example.com"}, {"code", wrong}})), 400);
  // After five wrong tries even the right code fails. A service that allowed a sixth try would
  // answer 200 here.
  EXPECT_EQ(statusOf(api.post("/api/auth/login", {{"email", "a@example.com"}, {"code", code}})), 400);
  // A new code works again.
  EXPECT_FALSE(loginAs(service(), "a@example.com").token.empty());
}

TEST_F(AuthTest, CallsWithoutAValidTokenAreRefused) {
  const Login login = loginAs(service(), "a@example.com");
  struct Case {
    const char* name;
    std::string token;
  };
  // The unknown token has the full 64 characters, so its length cannot give it away. The cut token
  // is a real one without its first character, 63 long, which a partial comparison might accept.
  const Case cases[] = {{"no token", ""}, {"unknown token", std::string(64, 'a')}, {"cut token", login.token.substr(1)}};
  for (const auto& c : cases) {
    ApiSession api(service(), c.token);
    for (const char* path : {"/api/user/profile", "/api/user/devices", "/api/user/balance"}) {
      auto answer = api.get(path);
      EXPECT_EQ(statusOf(answer), 401) << c.name << " " << path;
      EXPECT_FALSE(bodyOf(answer).value("error", "").empty()) << c.name;
    }
  }
}

TEST_F(AuthTest, DeviceLimitRefusesANewDeviceButRecognisesKnownOnes) {
  // Fills both places. Only the first device has a fingerprint, so the second can be recognised
  // later by its device id alone.
  const Login one = loginAs(service(), "a@example.com", "one", std::string("fp-one"));
  const Login two = loginAs(service(), "a@example.com", "two");

  auto api = anonymous();
  api.post("/api/auth/send-code", {{"email", "a@example.com"}});
  const std::string code = service().waitForCode("a@example.com");
  // Sends neither a device id nor a fingerprint, so the service has to count this as a third
  // device.
  auto refused = api.post("/api/auth/login", {{"email", "a@example.com"}, {"code", code}, {"deviceName", "three"}});
  EXPECT_EQ(statusOf(refused), 403);
  EXPECT_EQ(codeOf(refused), "DEVICE_LIMIT_REACHED");

  // The refused login did not spend the code: a known device id may use it.
  auto known = api.post("/api/auth/login",
                        {{"email", "a@example.com"}, {"code", code}, {"deviceName", "two"}, {"deviceId", two.deviceId}});
  ASSERT_EQ(statusOf(known), 200);
  EXPECT_EQ(bodyOf(known)["deviceId"], two.deviceId);

  // A known fingerprint is the same machine too.
  const Login byFingerprint = loginAs(service(), "a@example.com", "one again", std::string("fp-one"));
  EXPECT_EQ(byFingerprint.deviceId, one.deviceId);

  // Unbinding one device makes room.
  ASSERT_EQ(statusOf(as(byFingerprint).del("/api/user/devices/" + two.deviceId)), 200);
  // With one place free again the login succeeds, and the new machine gets an id of its own, not
  // the one just unbound.
  EXPECT_NE(loginAs(service(), "a@example.com", "three").deviceId, two.deviceId);
}

// The token of an unbound device is refused with a code of its own, so a client can tell this from
// an expired or replaced login. The device that did the unbinding keeps working, and the list
// leaves the removed one out.
TEST_F(AuthTest, ARevokedDeviceGetsDeviceRevoked) {
  const Login one = loginAs(service(), "a@example.com", "one");
  const Login two = loginAs(service(), "a@example.com", "two");
  ASSERT_EQ(statusOf(as(one).del("/api/user/devices/" + two.deviceId)), 200);
  auto answer = as(two).get("/api/user/profile");
  EXPECT_EQ(statusOf(answer), 401);
  EXPECT_EQ(codeOf(answer), "DEVICE_REVOKED");
  EXPECT_EQ(statusOf(as(one).get("/api/user/profile")), 200);
  const Json devices = bodyOf(as(one).get("/api/user/devices"));
  EXPECT_EQ(devices["devices"].size(), 1u);
}

// Two data folders on one machine are one device: the second login ends the first folder's, and
// the first is told that its login moved, not that it expired.
TEST_F(AuthTest, ALaterLoginOfTheSameMachineEndsTheEarlierOneAndSaysSo) {
  const Login first = loginAs(service(), "a@example.com", "PC-01 (Linux)", std::string("machine-1"));
  const Login second = loginAs(service(), "a@example.com", "PC-01 (Linux)", std::string("machine-1"));
  EXPECT_EQ(second.deviceId, first.deviceId);
  auto ended = as(first).get("/api/user/profile");
  EXPECT_EQ(statusOf(ended), 401);
  EXPECT_EQ(codeOf(ended), "TOKEN_REPLACED");
  // The text looked for is Chinese for "another data folder". A change of the service's wording
  // has to keep it or be made here too.
  EXPECT_NE(bodyOf(ended).value("error", "").find("另一个数据文件夹"), std::string::npos) << bodyOf(ended).dump();
  EXPECT_EQ(statusOf(as(second).get("/api/user/profile")), 200);
  // A copy of the first login with a token that was never issued. It must get the general code,
  // which shows that TOKEN_REPLACED is kept for a token that once worked.
  Login never = first;
  never.token = std::string(64, 'a');
  EXPECT_EQ(codeOf(as(never).get("/api/user/profile")), "UNAUTHORIZED");
}

// The answer is 404, as for an id that does not exist, and the other account's login must still
// work afterwards.
TEST_F(AuthTest, AnotherAccountsDeviceCannotBeUnbound) {
  const Login mine = loginAs(service(), "a@example.com");
  const Login theirs = loginAs(service(), "b@example.com");
  auto answer = as(mine).del("/api/user/devices/" + theirs.deviceId);
  EXPECT_EQ(statusOf(answer), 404);
  EXPECT_EQ(statusOf(as(theirs).get("/api/user/profile")), 200);
}

TEST_F(AuthTest, BadLoginRequestsAreRefused) {
  struct Case {
    const char* name;
    std::string body;
    int status;
  };
  // The bodies are raw text, because some are not JSON at all. The case where no code was sent is
  // well formed and fails only because that address has no code waiting.
  const Case cases[] = {
      {"not json", "{email", 400},
      {"a list", "[]", 400},
      {"email missing", R"({"code":"123456"})", 400},
      {"email a number", R"({"email":5,"code":"123456"})", 400},
      {"not an address", R"({"email":"nobody","code":"123456"})", 400},
      {"code missing", R"({"email":"a@example.com"})", 400},
      {"no code was sent", R"({"email":"a@example.com","code":"123456"})", 400},
      {"device name a list", R"({"email":"a@example.com","code":"123456","deviceName":[]})", 400},
  };
  auto api = anonymous();
  for (const auto& c : cases) {
    auto answer = api.postRaw("/api/auth/login", c.body);
    EXPECT_EQ(statusOf(answer), c.status) << c.name;
    EXPECT_FALSE(bodyOf(answer).value("code", "").empty()) << c.name;
  }
  EXPECT_EQ(statusOf(api.postRaw("/api/auth/send-code", R"({"email":"two@@example.com"})")), 400);
}

// Both lifetimes are one second, so loginAs has to use its code within that second, and a sleep of
// 1200 ms is enough to pass either.
class ShortLivedTest : public ServiceTest {
 protected:
  std::vector<std::string> serviceArgs() const override { return {"--dev", "--token-ttl", "1", "--code-ttl", "1"}; }
};

TEST_F(ShortLivedTest, AnExpiredTokenGetsTokenExpired) {
  const Login login = loginAs(service(), "a@example.com");
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  auto answer = as(login).get("/api/user/profile");
  EXPECT_EQ(statusOf(answer), 401);
  EXPECT_EQ(codeOf(answer), "TOKEN_EXPIRED");
}

// An expired code gets the same answer as a wrong or used one, unlike an expired token, which has
// its own code.
TEST_F(ShortLivedTest, AnExpiredCodeIsRefused) {
  auto api = anonymous();
  api.post("/api/auth/send-code", {{"email", "a@example.com"}});
  const std::string code = service().waitForCode("a@example.com");
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  auto answer = api.post("/api/auth/login", {{"email", "a@example.com"}, {"code", code}});
  EXPECT_EQ(statusOf(answer), 400);
  EXPECT_EQ(codeOf(answer), "INVALID_CODE");
}

class WithoutDevTest : public ServiceTest {
 protected:
  std::vector<std::string> serviceArgs() const override { return {}; }
};

TEST_F(WithoutDevTest, CodesAreNeverPrinted) {
  // Asking for a code succeeds as usual without --dev; only the printing is gone.
  EXPECT_EQ(statusOf(anonymous().post("/api/auth/send-code", {{"email", "a@example.com"}})), 200);
  EXPECT_EQ(statusOf(anonymous().get("/api/user/balance")), 401);  // a round trip after the code was made
  // The check rests on the words "login code", so new wording in the service's output has to be
  // followed here.
  for (const auto& line : service().stdoutLines()) EXPECT_EQ(line.find("login code"), std::string::npos) << line;
}

}  // namespace
}  // namespace sonavi::service::test
