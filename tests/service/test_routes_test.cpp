// The /__test routes: only for the test tools (the test token, or JSON from this machine), and no
// body, there or anywhere, can make the service recurse without bound.
#include "service_fixture.h"

namespace sonavi::service::test {
namespace {

using TestRoutesTest = ServiceTest;

// Sends hostile or unauthorised requests to the test routes, and deeply nested JSON to ordinary
// ones too, and checks that they are refused without effect. The nested helper builds arrays
// within arrays, 3 giving [[[]]], which the cases put inside an object and so one level deeper.
// Faults and grants are checked through their visible results: a fault changes the status a later
// request gets, and a grant changes the balance.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST_F(TestRoutesTest, DeeplyNestedJsonIsRefusedOnEveryRoute) {
  const Login user = login("a@example.com");
  auto api = as(user);
  struct Case {
    const char* path;
    std::string body;
  };
  // With the enclosing object, nested(65) is 66 levels deep and refused, while nested(60) further
  // down is 61 deep and taken.
  const Case cases[] = {
      {"/__test/fault", R"({"path":"/api/user/balance","status":500,"body":)" + nested(100000) + "}"},
      {"/__test/fault", R"({"path":"/api/user/balance","status":500,"body":)" + nested(65) + "}"},
      {"/api/sync/push", R"({"table":"words","records":)" + nested(100000) + "}"},
      {"/api/auth/login", R"({"email":)" + nested(100000) + "}"},
  };
  for (const Case& c : cases) {
    auto answer = api.postRaw(c.path, c.body);
    EXPECT_EQ(statusOf(answer), 400) << c.path << " " << c.body.size();
    EXPECT_EQ(codeOf(answer), "INVALID_JSON") << c.path;
    // This also shows that the refused fault was not set, because it would make the balance route
    // answer 500.
    ASSERT_EQ(statusOf(api.get("/api/user/balance")), 200) << "the service is still there after " << c.path;
  }
  // Nesting within the limit is still taken.
  auto answer = api.postRaw("/__test/fault", R"({"path":"/api/user/devices","status":503,"body":)" + nested(60) + "}");
  EXPECT_EQ(statusOf(answer), 200);
  EXPECT_EQ(statusOf(api.get("/api/user/devices")), 503);
}

TEST_F(TestRoutesTest, TestRoutesTakeOnlyJsonBodies) {
  const Login user = login("a@example.com");
  auto api = as(user);
  const std::string grant = R"({"points":500})";
  const int before = bodyOf(api.get("/api/user/balance"))["balance"];
  for (const char* type : {"text/plain", "application/x-www-form-urlencoded", "multipart/form-data; boundary=x"}) {
    // Refused as a call from elsewhere (403), or a form that is no form as malformed (400).
    auto answer = api.postRaw("/__test/grant", grant, type);
    EXPECT_TRUE(statusOf(answer) == 403 || statusOf(answer) == 400) << type << ": " << statusOf(answer);
    auto fault = api.postRaw("/__test/fault", R"({"path":"/api/user/balance","status":500})", type);
    EXPECT_TRUE(statusOf(fault) == 403 || statusOf(fault) == 400) << type << ": " << statusOf(fault);
  }
  EXPECT_EQ(bodyOf(api.get("/api/user/balance"))["balance"], before) << "no grant and no fault went through";
  // The very same text now succeeds with the default content type, so the refusals above were due
  // to the type and not to the body.
  EXPECT_EQ(statusOf(api.postRaw("/__test/grant", grant)), 200);
  EXPECT_EQ(bodyOf(api.get("/api/user/balance"))["balance"], before + 500);
}

// In development mode a process of this machine that only reaches the port (the service alone, or
// an instance behind nginx) must not grant itself points or set faults for everyone.
TEST_F(TestRoutesTest, WithoutTheTokenALocalCallGetsNothing) {
  for (const char* mode : {"--dev", "--test"}) {
    TempDir dir;
    ServiceProcess alone(dir.path(), {mode}, ServiceOutput{true, {}, false});
    // The raw client below holds no test token.
    httplib::Client client(alone.baseUrl());
    EXPECT_EQ(statusOf(client.Post("/__test/fault", R"({"path":"/api/ecdict/query","status":503})", "application/json")),
              403)
        << mode;
    EXPECT_EQ(statusOf(client.Delete("/__test/fault")), 403) << mode;
    EXPECT_EQ(statusOf(ApiSession(alone).get("/api/ecdict/query", {{"word", "go"}})), 200) << mode << ": a fault was set";
  }
  // Points, with a login of development mode.
  const Login user = login("a@example.com");
  httplib::Client client(service().baseUrl());
  const httplib::Headers bearer = {{"Authorization", "Bearer " + user.token}};
  EXPECT_EQ(statusOf(client.Post("/__test/grant", bearer, R"({"points":500})", "application/json")), 403);
  EXPECT_EQ(bodyOf(as(user).get("/api/user/balance"))["balance"], 100);
}

TEST_F(TestRoutesTest, WithATestTokenTestRoutesNeedIt) {
  restart({"--dev", "--test-token", "s3cret-token"});
  const Login user = login("a@example.com");
  const std::string grant = R"({"points":500})";
  httplib::Client client(service().baseUrl());
  // The user's login is valid in every case, so a 403 can only come from the test token.
  const httplib::Headers bearer = {{"Authorization", "Bearer " + user.token}};
  struct Case {
    const char* token;
    int status;
  };
  for (const Case& c : {Case{nullptr, 403}, Case{"wrong", 403}, Case{"s3cret-token", 200}}) {
    // A fresh copy for each case, so no token carries over from the one before.
    httplib::Headers headers = bearer;
    if (c.token) headers.emplace("X-Test-Token", c.token);
    auto answer = client.Post("/__test/grant", headers, grant, "application/json");
    EXPECT_EQ(statusOf(answer), c.status) << (c.token ? c.token : "no token");
    auto cleared = client.Delete("/__test/fault", headers);
    EXPECT_EQ(statusOf(cleared), c.status) << (c.token ? c.token : "no token");
  }
}

}  // namespace
}  // namespace sonavi::service::test
