// Login, logout, profile and devices against a scripted service.
#include <gtest/gtest.h>

#include "api_fixture.h"
#include "services/cloud/auth_service.h"
#include "utils/app_exception.h"
#include "platform/device_fingerprint.h"
#include "platform/device_utils.h"
#include "utils/error_utils.h"

namespace sonavi::test {
namespace {

using json = nlohmann::ordered_json;

// Each test starts logged out, with a login route and a profile route that both succeed. Tests for
// failures script these routes again before they call login.
class AuthServiceTest : public ApiTest {
 protected:
  // The logout comes after the base SetUp, which may leave a login behind. Without it the first
  // login of a test would not count as a first one.
  void SetUp() override {
    ApiTest::SetUp();
    logoutFully();
    // Each granted login gets its own device id, `dev-1`, then `dev-2`, so a test can tell which
    // answer a stored or sent id came from.
    _server->on("POST", "/api/auth/login", [this](const SeenRequest&) {
      return Answer{200, json{{"token", "tok-new-1234"}, {"userId", "u-77"}, {"deviceId", "dev-" + std::to_string(++_logins)}}.dump()};
    });
    _server->on("GET", "/api/user/profile",
                Answer{200, R"({"userId":"u-77","email":"li@example.cn","createdAt":"2024-03-05T06:07:08.123Z"})"});
  }
  void logoutFully() { await(AuthService::instance().logout()); }
  // Picks login number `i`, counted from 0. The filter is needed because a login is followed by a
  // profile request, so positions in the full request list do not match. `at` throws if there were
  // fewer logins.
  json loginBody(std::size_t i) const {
    std::vector<SeenRequest> logins;
    for (const auto& r : _server->requests()) {
      if (r.path == "/api/auth/login") logins.push_back(r);
    }
    return json::parse(logins.at(i).body);
  }
  int _logins = 0;
};

TEST_F(AuthServiceTest, LoginSendsKeysInOrderAndStoresTheLogin) {
  auto s = storage().getSettings();
  // A sync watermark is stored beforehand so that its absence at the end shows that the login
  // removed it.
  s->lastSyncAtByTable = TextMap{{QStringLiteral("words"), QStringLiteral("2024-01-01T00:00:00.000Z")}};
  storage().saveSettings(s);

  await(AuthService::instance().login("li@example.cn", "482913", "desk-7 (Windows)"));

  const json body = loginBody(0);
  // `json` is the ordered kind here, so the keys come out in the order in which they were sent.
  // The plain kind would sort them and the comparison would say nothing about the order.
  std::vector<std::string> keys;
  for (const auto& [k, v] : body.items()) keys.push_back(k);
  // A first login sends no device id.
  EXPECT_EQ(keys, (std::vector<std::string>{"email", "code", "deviceName", "fingerprint"}));
  EXPECT_EQ(body["fingerprint"], _device->fingerprint.toStdString());
  EXPECT_EQ(body["deviceName"], "desk-7 (Windows)");

  reopen();
  const auto after = storage().getSettings();
  EXPECT_EQ(after->token, QStringLiteral("tok-new-1234"));
  EXPECT_EQ(after->userId, QStringLiteral("u-77"));
  EXPECT_EQ(after->deviceId, QStringLiteral("dev-1"));
  EXPECT_EQ(after->userEmail, QStringLiteral("li@example.cn"));
  // The creation time comes from the profile answer, down to its 123 milliseconds, while the token
  // and the device id come from the login answer.
  EXPECT_EQ(after->userCreatedAt, DateTime::utc(2024, 3, 5, 6, 7, 8, 123));
  EXPECT_FALSE(after->lastSyncAtByTable);
  EXPECT_TRUE(AuthService::instance().isLoggedIn());
  EXPECT_TRUE(LogLines::contains("AuthService: 登录成功, userId=u-77, isLoggedIn=true"));
  // The log may name the user id, but neither the login code nor the token.
  EXPECT_FALSE(LogLines::contains("482913"));
  EXPECT_FALSE(LogLines::contains("tok-new-1234"));
}

// The profile is fetched as part of the login, so the new token has to be in use before that
// request goes out. Exactly one profile request is expected.
TEST_F(AuthServiceTest, TheProfileRequestCarriesTheNewToken) {
  await(AuthService::instance().login("li@example.cn", "501188", "d"));
  int profiles = 0;
  for (const auto& r : _server->requests()) {
    if (r.path == "/api/user/profile") {
      ++profiles;
      EXPECT_EQ(r.header("authorization"), "Bearer tok-new-1234");
    }
  }
  EXPECT_EQ(profiles, 1);
}

TEST_F(AuthServiceTest, DeviceIdIsSentBackUntilLogout) {
  await(AuthService::instance().login("li@example.cn", "501188", "d"));
  await(AuthService::instance().login("li@example.cn", "502277", "d"));
  // The second login sends the id from the first answer, although its own answer brings `dev-2`.
  // After a logout the third login, at index 2, has no id to send.
  EXPECT_EQ(loginBody(1)["deviceId"], "dev-1");
  logoutFully();
  await(AuthService::instance().login("li@example.cn", "503366", "d"));
  EXPECT_FALSE(loginBody(2).contains("deviceId"));
}

// An empty fingerprint leaves the key out of the body altogether instead of sending an empty text.
TEST_F(AuthServiceTest, NoFingerprintIsSentWhenTheMachineHasNone) {
  _device->fingerprint.clear();
  await(AuthService::instance().login("li@example.cn", "501188", "d"));
  EXPECT_FALSE(loginBody(0).contains("fingerprint"));
}

TEST_F(AuthServiceTest, ALoginTheServiceDidNotGrantFailsAndLeavesTheUserLoggedOut) {
  struct Case {
    const char* name;
    Answer login;
    Answer profile;
  };
  const Answer granted{200, R"({"token":"tok-new-1234","userId":"u-77","deviceId":"dev-1"})"};
  const Answer profile{200, R"({"userId":"u-77","email":"li@example.cn","createdAt":"2024-03-05T06:07:08.123Z"})"};
  // The first two cases answer 200 but bring no usable token. In the third the token is granted,
  // yet the profile request made with it gets a 401, which undoes the login. A profile that fails
  // with 500 does not have this effect.
  const Case cases[] = {
      {"no token", Answer{200, R"({"userId":"u-77"})"}, profile},
      {"empty token", Answer{200, R"({"token":"","userId":"u-77"})"}, profile},
      {"profile 401", granted, Answer{401, R"({"error":"登录已过期","code":"TOKEN_EXPIRED"})"}},
  };
  // Each round scripts both routes anew. Since a failed login must leave no token, the next round
  // starts logged out again.
  for (const Case& c : cases) {
    _server->on("POST", "/api/auth/login", c.login);
    _server->on("GET", "/api/user/profile", c.profile);
    const auto e = awaitError<AppException>(AuthService::instance().login("li@example.cn", "501188", "d"));
    EXPECT_EQ(friendlyError(e), "登录失败，请重试") << c.name;
    EXPECT_FALSE(storage().getSettings()->token) << c.name;
    EXPECT_FALSE(AuthService::instance().isLoggedIn()) << c.name;
    EXPECT_FALSE(LogLines::contains("AuthService: 登录成功")) << c.name;
  }
}

TEST_F(AuthServiceTest, AFailedProfileStillStoresTheLoginAndKeepsTheCreationTime) {
  auto s = storage().getSettings();
  // An older creation time is stored first. The profile fails with 500, so there is no new value,
  // and the old one must stay instead of being cleared.
  s->userCreatedAt = DateTime::utc(2020, 1, 1);
  storage().saveSettings(s);
  _server->on("GET", "/api/user/profile", Answer{500, R"({"error":"db down"})"});
  await(AuthService::instance().login("li@example.cn", "501188", "d"));
  reopen();
  EXPECT_EQ(storage().getSettings()->token, QStringLiteral("tok-new-1234"));
  EXPECT_EQ(storage().getSettings()->userCreatedAt, DateTime::utc(2020, 1, 1));
}

// The 403 ends the login before anything is stored and before the profile is requested. It reaches
// the caller as an HttpError, whose code selects the text about the device limit.
TEST_F(AuthServiceTest, ARefusedLoginChangesNothingAndShowsTheDeviceLimitText) {
  _server->on("POST", "/api/auth/login", Answer{403, R"({"code":"DEVICE_LIMIT_REACHED","error":"limit"})"});
  const auto e = awaitError<HttpError>(AuthService::instance().login("li@example.cn", "501188", "d"));
  EXPECT_EQ(friendlyError(e), "已达到设备数量上限，请先在其他设备上解绑后再登录");
  EXPECT_FALSE(storage().getSettings()->userEmail);
  EXPECT_EQ(_server->count("/api/user/profile"), 0);
}

TEST_F(AuthServiceTest, LogoutKeepsTheSyncWatermarksAndTheNextLoginClearsThem) {
  await(AuthService::instance().login("li@example.cn", "501188", "d"));
  auto s = storage().getSettings();
  // The watermark has to be set after the first login, since a login clears it. Logout then
  // removes the five account fields but keeps the watermark, and only the next login drops it.
  s->lastSyncAtByTable = TextMap{{QStringLiteral("words"), QStringLiteral("2024-01-01T00:00:00.000Z")}};
  storage().saveSettings(s);
  logoutFully();
  reopen();
  const auto out = storage().getSettings();
  EXPECT_FALSE(out->token);
  EXPECT_FALSE(out->userId);
  EXPECT_FALSE(out->deviceId);
  EXPECT_FALSE(out->userEmail);
  EXPECT_FALSE(out->userCreatedAt);
  EXPECT_TRUE(out->lastSyncAtByTable);
  await(AuthService::instance().login("li@example.cn", "502277", "d"));
  EXPECT_FALSE(storage().getSettings()->lastSyncAtByTable);
}

TEST_F(AuthServiceTest, SendCodePostsTheAddressAndPassesFailuresOn) {
  _server->on("POST", "/api/auth/send-code", Answer{200, "{}"});
  await(AuthService::instance().sendCode("li@example.cn"));
  EXPECT_EQ(_server->requests().back().body, R"({"email":"li@example.cn"})");
  // The body is empty JSON, so the text shown to the user can only come from the status 429.
  _server->on("POST", "/api/auth/send-code", Answer{429, "{}"});
  const auto e = awaitError<HttpError>(AuthService::instance().sendCode("li@example.cn"));
  EXPECT_EQ(friendlyError(e), "操作过于频繁，请稍后再试");
}

TEST_F(AuthServiceTest, DevicesInServiceOrderAndRevokeByDelete) {
  login();
  // The ids arrive as `b`, then `a`, so a client that sorted them would fail. The literal needs
  // its own delimiter because a device name ends in a closing bracket followed by a quote. A null
  // name must stay absent.
  _server->on("GET", "/api/user/devices", Answer{200, R"json({"devices":[
      {"id":"b","deviceName":"PC-01 (Windows)","lastActiveAt":"2024-05-06T07:08:09.000Z","isCurrent":true},
      {"id":"a","deviceName":null,"lastActiveAt":"2024-05-01T00:00:00.000Z","isCurrent":false}]})json"});
  const auto devices = await(AuthService::instance().getDevices());
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].id, "b");
  EXPECT_EQ(devices[0].deviceName, QStringLiteral("PC-01 (Windows)"));
  EXPECT_TRUE(devices[0].isCurrent);
  EXPECT_EQ(devices[0].lastActiveAt, DateTime::utc(2024, 5, 6, 7, 8, 9));
  EXPECT_FALSE(devices[1].deviceName);

  // The id travels in the path, and an empty body with status 200 has to be accepted as success.
  _server->on("DELETE", "/api/user/devices/a", Answer{200, ""});
  await(AuthService::instance().revokeDevice("a"));
  EXPECT_EQ(_server->requests().back().method, "DELETE");
  EXPECT_EQ(_server->requests().back().path, "/api/user/devices/a");
}

TEST_F(AuthServiceTest, AProfileOfTheWrongShapeIsATypeError) {
  login();
  _server->on("GET", "/api/user/profile", Answer{200, R"({"userId":5,"email":"x","createdAt":"2024-01-01T00:00:00Z"})"});
  // `userId` is a number where a text is expected. `std::runtime_error` is a broad type, so the
  // message has to be checked as well to know that the wrong type caused the failure.
  const auto e = awaitError<std::runtime_error>(AuthService::instance().getProfile());
  EXPECT_NE(std::string(e.what()).find("is not a subtype"), std::string::npos) << e.what();
}

TEST(DeviceName, ComputerNameThenEnvironmentThenUnknown) {
  auto info = std::make_shared<FakeDeviceInfo>();
  setDeviceInfo(info);
  EXPECT_EQ(await(getDeviceName()), "desk-7 (Windows)");
  // Without a name the fake's computerName() throws. The error is logged rather than passed on,
  // and the name from the environment is used; once that is gone too, "Unknown" takes its place.
  info->name.reset();
  info->environment = QStringLiteral("PC-01");
  EXPECT_EQ(await(getDeviceName()), "PC-01 (Windows)");
  info->environment.reset();
  EXPECT_EQ(await(getDeviceName()), "Unknown (Windows)");
  EXPECT_TRUE(LogLines::contains("getDeviceName 失败: no computer name"));
  EXPECT_EQ(await(DeviceFingerprint::get()), info->fingerprint);
  // Passing null removes the fake, so that later tests do not see it.
  setDeviceInfo(nullptr);
}

TEST(DeviceName, ThisMachineHasANameAndTheSystemLabel) {
  setDeviceInfo(nullptr);
  const QString name = await(getDeviceName());
  EXPECT_TRUE(name.endsWith(" (" + deviceInfo().systemLabel() + ")")) << name.toStdString();
  // The 3 stands for the space and the two brackets around the label. An empty name with the label
  // "Windows" would give 7 + 3 = 10 characters and fail, so a longer result shows that there is a
  // name in front.
  EXPECT_GT(name.size(), deviceInfo().systemLabel().size() + 3);
}

}  // namespace
}  // namespace sonavi::test
