// Login codes under attack: limits per e-mail and per client address, codes that a new request
// does not void, spent codes, expired codes leaving the database.
#include <cstdio>

#include "service_fixture.h"

namespace sonavi::service::test {
namespace {

const std::string rateLimitedText = "操作过于频繁，请稍后再试";

std::string wrongCodeFor(const std::string& code) { return code == "000000" ? "111111" : "000000"; }

class LoginLimitsTest : public ServiceTest {
 protected:
  std::vector<std::string> serviceArgs() const override {
    return {"--dev", "--code-sends-per-email", "3", "--code-sends-per-client", "6", "--wrong-codes-per-email", "7",
            "--wrong-codes-per-client", "12"};
  }
  httplib::Result sendCode(const std::string& email) {
    return anonymous().post("/api/auth/send-code", {{"email", email}});
  }
  httplib::Result tryCode(const std::string& email, const std::string& code) {
    return anonymous().post("/api/auth/login", {{"email", email}, {"code", code}, {"deviceName", "x"}});
  }
  static void expectRateLimited(const httplib::Result& answer, const std::string& what) {
    EXPECT_EQ(statusOf(answer), 429) << what;
    EXPECT_EQ(codeOf(answer), "RATE_LIMITED") << what;
    EXPECT_EQ(bodyOf(answer).value("error", ""), rateLimitedText) << what;
  }
};

TEST_F(LoginLimitsTest, CodesAskedForAreLimitedPerAddressAndPerClient) {
  struct Case {
    const char* name;
    std::vector<std::string> emails;  // one send-code each; all but the last are answered 200
  };
  const Case cases[] = {
      {"one e-mail address", {"a@example.com", "a@example.com", "A@example.com", "a@example.com"}},
      // a@ has used its 3; the client has used 3 of its 6.
      {"one client, many addresses", {"b@example.com", "c@example.com", "d@example.com", "e@example.com"}},
  };
  for (const auto& c : cases) {
    for (std::size_t i = 0; i + 1 < c.emails.size(); ++i)
      EXPECT_EQ(statusOf(sendCode(c.emails[i])), 200) << c.name << " " << i;
    expectRateLimited(sendCode(c.emails.back()), c.name);
  }
}

TEST_F(LoginLimitsTest, WrongCodesAreLimitedAcrossCodes) {
  // Each new code would have reset the tries before; now they add up per e-mail address.
  int wrong = 0;
  for (int round = 0; round < 3 && wrong < 7; ++round) {
    ASSERT_EQ(statusOf(sendCode("a@example.com")), 200);
    const std::string code = service().waitForCode("a@example.com");
    for (int i = 0; i < 4 && wrong < 7; ++i, ++wrong)
      EXPECT_EQ(statusOf(tryCode("a@example.com", wrongCodeFor(code))), 400);
  }
  ASSERT_EQ(wrong, 7);
  // The limit holds for the right code too, else guessing would go on.
  expectRateLimited(tryCode("a@example.com", "123456"), "after 7 wrong codes");
}

TEST_F(LoginLimitsTest, WrongCodesAreLimitedPerClient) {
  // 12 wrong codes from one client, spread over addresses so that no address reaches its 7.
  int wrong = 0;
  for (const char* email : {"a@example.com", "b@example.com", "c@example.com"}) {
    ASSERT_EQ(statusOf(sendCode(email)), 200);
    const std::string code = service().waitForCode(email);
    for (int i = 0; i < 4; ++i, ++wrong) EXPECT_EQ(statusOf(tryCode(email, wrongCodeFor(code))), 400) << email;
  }
  ASSERT_EQ(wrong, 12);
  ASSERT_EQ(statusOf(sendCode("d@example.com")), 200);
  expectRateLimited(tryCode("d@example.com", service().waitForCode("d@example.com")), "13th try");
}

using LoginCodesTest = ServiceTest;

TEST_F(LoginCodesTest, ANewCodeDoesNotVoidOneSentWithinAMinute) {
  auto api = anonymous();
  ASSERT_EQ(statusOf(api.post("/api/auth/send-code", {{"email", "a@example.com"}})), 200);
  const std::string first = service().waitForCode("a@example.com");
  ASSERT_EQ(statusOf(api.post("/api/auth/send-code", {{"email", "a@example.com"}})), 200);
  const std::string second = service().waitForCode("a@example.com");
  auto answer = api.post("/api/auth/login", {{"email", "a@example.com"}, {"code", first}, {"deviceName", "x"}});
  EXPECT_EQ(statusOf(answer), 200) << (answer ? answer->body : "");
  // A login spends every code of the address.
  auto again = api.post("/api/auth/login", {{"email", "a@example.com"}, {"code", second}, {"deviceName", "x"}});
  EXPECT_EQ(codeOf(again), "INVALID_CODE");
}

TEST_F(LoginCodesTest, ASpentCodeSaysANewOneIsNeeded) {
  auto api = anonymous();
  ASSERT_EQ(statusOf(api.post("/api/auth/send-code", {{"email", "a@example.com"}})), 200);
  const std::string code = service().waitForCode("a@example.com");
  std::vector<std::string> codes;
  for (int i = 0; i < 5; ++i)
    codes.push_back(codeOf(api.post("/api/auth/login", {{"email", "a@example.com"}, {"code", wrongCodeFor(code)}})));
  EXPECT_EQ(codes, (std::vector<std::string>{"INVALID_CODE", "INVALID_CODE", "INVALID_CODE", "INVALID_CODE",
                                             "CODE_ATTEMPTS_EXHAUSTED"}));
  auto answer = api.post("/api/auth/login", {{"email", "a@example.com"}, {"code", code}});
  EXPECT_EQ(statusOf(answer), 400);
  EXPECT_EQ(codeOf(answer), "CODE_ATTEMPTS_EXHAUSTED");
  EXPECT_EQ(bodyOf(answer).value("error", ""), "验证码已失效，请重新获取验证码");
  // The wrong-or-expired text stays for a code that is merely wrong.
  ASSERT_EQ(statusOf(api.post("/api/auth/send-code", {{"email", "b@example.com"}})), 200);
  const std::string other = service().waitForCode("b@example.com");
  auto wrong = api.post("/api/auth/login", {{"email", "b@example.com"}, {"code", wrongCodeFor(other)}});
  EXPECT_EQ(bodyOf(wrong).value("error", ""), "验证码错误或已过期");
}

class ExpiringCodesTest : public ServiceTest {
 protected:
  std::vector<std::string> serviceArgs() const override { return {"--dev", "--code-ttl", "1"}; }
};

// Rows of the login codes table, read from the database beside the running service.
int sentCodes(const std::filesystem::path& dataDir) {
  const auto answer = runOnDatabase(dataDir, "SELECT COUNT(*) FROM sent_codes");
  return answer.value ? std::stoi(*answer.value) : -1;
}

TEST_F(ExpiringCodesTest, ExpiredCodesLeaveTheDatabase) {
  auto api = anonymous();
  for (const char* email : {"a@example.com", "b@example.com", "c@example.com"})
    ASSERT_EQ(statusOf(api.post("/api/auth/send-code", {{"email", email}})), 200);
  ASSERT_EQ(sentCodes(_dir.path()), 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  ASSERT_EQ(statusOf(api.post("/api/auth/send-code", {{"email", "d@example.com"}})), 200);
  EXPECT_EQ(sentCodes(_dir.path()), 1);
}

// Which address a call counts for: the peer, or the client a trusted proxy names in X-Real-IP.
class ClientAddressTest : public ServiceTest {
 protected:
  std::vector<std::string> serviceArgs() const override {
    return {"--dev", "--code-sends-per-client", "2", "--code-sends-per-email", "100", "--trusted-proxy", "127.0.0.1"};
  }
  int sendCodeAs(const std::string& realIp, const std::string& email) {
    httplib::Client client("127.0.0.1", service().port());
    httplib::Headers headers;
    if (!realIp.empty()) headers.emplace("X-Real-IP", realIp);
    return statusOf(client.Post("/api/auth/send-code", headers, Json{{"email", email}}.dump(), "application/json"));
  }
};

TEST_F(ClientAddressTest, ATrustedProxyNamesTheClientAndNothingElseDoes) {
  struct Call {
    const char* realIp;
    int status;
  };
  // The peer is 127.0.0.1, the trusted proxy, so each named client has its own two codes; a
  // header that names no plain address counts for the proxy itself.
  const Call calls[] = {
      {"10.0.0.1", 200}, {"10.0.0.1", 200}, {"10.0.0.1", 429},
      {"10.0.0.2", 200}, {"2001:db8::7", 200},
      {"", 200}, {"10.0.0.9, 10.0.0.1", 200}, {"", 429},
  };
  int i = 0;
  for (const auto& call : calls)
    EXPECT_EQ(sendCodeAs(call.realIp, "u" + std::to_string(i++) + "@example.com"), call.status)
        << "call " << i << " as '" << call.realIp << "'";
}

TEST_F(LoginLimitsTest, AClientCannotNameItselfWhenNoProxyIsTrusted) {
  // Without --trusted-proxy the header is the client's own word and changes nothing.
  httplib::Client client("127.0.0.1", service().port());
  int refused = 0;
  for (int i = 0; i < 8; ++i) {
    const httplib::Headers headers = {{"X-Real-IP", "10.0.1." + std::to_string(i)}};
    const auto answer =
        client.Post("/api/auth/send-code", headers, Json{{"email", "n" + std::to_string(i) + "@example.com"}}.dump(),
                    "application/json");
    refused += statusOf(answer) == 429;
  }
  EXPECT_EQ(refused, 2);  // six codes per client, whatever the header says
}

// Logins from many client addresses (named by the trusted proxy): a code belongs to the address
// that asked for it, and a stranger elsewhere can neither guess past the per-account limit nor
// stop the owner at an address the account has logged in from.
class LoginFromAddressesTest : public LoginLimitsTest {
 protected:
  std::vector<std::string> serviceArgs() const override { return {"--dev", "--trusted-proxy", "127.0.0.1"}; }
  httplib::Result call(const std::string& address, const std::string& path, const Json& body) {
    httplib::Client client("127.0.0.1", service().port());
    return client.Post(path, {{"X-Real-IP", address}}, body.dump(), "application/json");
  }
  httplib::Result sendCodeFrom(const std::string& address, const std::string& email) {
    return call(address, "/api/auth/send-code", {{"email", email}});
  }
  httplib::Result tryCodeFrom(const std::string& address, const std::string& email, const std::string& code) {
    // One device per client address.
    return call(address, "/api/auth/login",
                {{"email", email}, {"code", code}, {"deviceName", "x"}, {"fingerprint", "at " + address}});
  }
  // send-code and login from the address; the code is returned for checks.
  void logInFrom(const std::string& address, const std::string& email) {
    ASSERT_EQ(statusOf(sendCodeFrom(address, email)), 200);
    const auto answer = tryCodeFrom(address, email, service().waitForCode(email));
    ASSERT_EQ(statusOf(answer), 200) << (answer ? answer->body : "no answer");
  }
  static std::string stranger(int i) { return "10.9." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1); }
};

TEST_F(LoginFromAddressesTest, AGuessFromAnotherAddressNeverMatchesNorVoidsTheOwnersCode) {
  const std::string owner = "10.0.0.1";
  ASSERT_EQ(statusOf(sendCodeFrom(owner, "a@example.com")), 200);
  const std::string code = service().waitForCode("a@example.com");
  // The right code from elsewhere is no code at all there.
  EXPECT_EQ(codeOf(tryCodeFrom("10.0.0.2", "a@example.com", code)), "INVALID_CODE");
  // Five wrong tries elsewhere use up nothing of the owner's code.
  ASSERT_EQ(statusOf(sendCodeFrom("10.0.0.2", "a@example.com")), 200);
  const std::string strangers = service().waitForCode("a@example.com");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(statusOf(tryCodeFrom("10.0.0.2", "a@example.com", wrongCodeFor(strangers))), 400);
  EXPECT_EQ(codeOf(tryCodeFrom("10.0.0.2", "a@example.com", strangers)), "CODE_ATTEMPTS_EXHAUSTED");
  const auto answer = tryCodeFrom(owner, "a@example.com", code);
  EXPECT_EQ(statusOf(answer), 200) << (answer ? answer->body : "no answer");
}

TEST_F(LoginFromAddressesTest, StrangersNeverStopTheOwnerAtAKnownAddress) {
  const std::string owner = "10.0.0.1";
  logInFrom(owner, "a@example.com");
  // Strangers at many addresses ask for codes of the owner's address and guess, until refused.
  int refusedSends = 0;
  int tries = 0;
  int refusedTries = 0;
  for (int i = 0; i < 15; ++i) {
    const auto sent = sendCodeFrom(stranger(i), "a@example.com");
    if (statusOf(sent) == 429) {
      ++refusedSends;
      continue;
    }
    ASSERT_EQ(statusOf(sent), 200);
    const std::string code = service().waitForCode("a@example.com");
    for (int j = 0; j < 5; ++j) {
      const auto answer = tryCodeFrom(stranger(i), "a@example.com", wrongCodeFor(code));
      if (statusOf(answer) == 429) ++refusedTries;
      else ++tries;
    }
  }
  // Ten codes an hour to addresses the account never logged in from, ten code comparisons an
  // hour from them: with 6-digit codes at most 10 in a million of a guess matching. The owner's
  // own first login, from an address new then, took one of each.
  EXPECT_EQ(refusedSends, 15 - 9);
  EXPECT_EQ(tries, 9);
  EXPECT_GT(refusedTries, 0);
  // The owner at the known address asks, and logs in, as if nothing had happened.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(statusOf(sendCodeFrom(owner, "a@example.com")), 200) << "send " << i;
    const std::string code = service().waitForCode("a@example.com");
    const auto answer = tryCodeFrom(owner, "a@example.com", code);
    EXPECT_EQ(statusOf(answer), 200) << (answer ? answer->body : "no answer");
  }
}

TEST_F(LoginFromAddressesTest, CodeRequestsAreLimitedPerAddressAndEmailAndPerAddress) {
  // Five codes an hour for one e-mail address at one client address; others are not held by it.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(statusOf(sendCodeFrom("10.0.0.5", "a@example.com")), 200) << i;
  expectRateLimited(sendCodeFrom("10.0.0.5", "a@example.com"), "sixth code for one pair");
  EXPECT_EQ(statusOf(sendCodeFrom("10.0.0.6", "a@example.com")), 200);
  EXPECT_EQ(statusOf(sendCodeFrom("10.0.0.5", "b@example.com")), 200);
  // Twenty an hour from one client address, whatever the e-mail addresses.
  for (int i = 0; i < 14; ++i)
    EXPECT_EQ(statusOf(sendCodeFrom("10.0.0.5", "c" + std::to_string(i) + "@example.com")), 200) << i;
  expectRateLimited(sendCodeFrom("10.0.0.5", "z@example.com"), "21st code from one client address");
}

}  // namespace
}  // namespace sonavi::service::test
