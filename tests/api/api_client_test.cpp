// The API client against scripted loopback servers: headers, status rules,
// the 401 handling, time-outs, certificates and the error's text form.
#include <gtest/gtest.h>

#include "api_fixture.h"
#include "services/cloud/api_client.h"
#include "utils/date_utils.h"
#include "utils/error_utils.h"

namespace sonavi::test {
namespace {

using json = nlohmann::ordered_json;

// Adds nothing to ApiTest, so a TEST_F here starts logged in with kToken and with the client
// pointed at _server. The usual course is to script a path with on(), run the returned task to its
// end with await or awaitError, and then read requests() or count() to see what reached the
// server.
class ApiClientTest : public ApiTest {};

// Three calls to one path under three login states: kToken from SetUp, then tok-second, then none.
// The client is a singleton and is not reset in between, so a token remembered from an earlier
// call would show in the second or third request.
TEST_F(ApiClientTest, EveryRequestCarriesTheTokenReadAfreshAndTheOffset) {
  _server->on("GET", "/api/user/balance", Answer{200, R"({"balance": 3})"});
  await(ApiClient::instance().get("/api/user/balance"));
  login("tok-second");  // a new login takes effect with the next request
  await(ApiClient::instance().get("/api/user/balance"));
  logout();
  await(ApiClient::instance().get("/api/user/balance"));

  const auto seen = _server->requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].header("authorization"), std::string("Bearer ") + kToken);
  EXPECT_EQ(seen[1].header("authorization"), "Bearer tok-second");
  EXPECT_FALSE(seen[2].hasHeader("authorization"));
  // The offset does not depend on the login: the third request, sent without a token, must carry
  // it too.
  for (const auto& r : seen) EXPECT_EQ(r.header("x-timezone-offset"), AppDateUtils::getTimeZoneOffset().toStdString());
}

// login(QString()) saves a token that is set but empty, which is a different state from logout(),
// where the optional is reset. Both have to leave the header out instead of sending "Bearer " with
// nothing behind it.
TEST_F(ApiClientTest, AnEmptyTokenSendsNoAuthorization) {
  login(QString());
  _server->on("GET", "/api/user/profile", Answer{200, "{}"});
  await(ApiClient::instance().get("/api/user/profile"));
  const auto seen = _server->requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0].hasHeader("authorization"));
  EXPECT_TRUE(seen[0].hasHeader("x-timezone-offset"));
}

TEST_F(ApiClientTest, PostSendsTheMapAsJsonInOrderAndMasksSecretsInTheLog) {
  _server->on("POST", "/api/auth/login", Answer{200, R"({"ok": true})"});
  // ordered_json keeps the order of insertion. Plain nlohmann::json would sort the keys to code,
  // deviceName, email, password, refreshToken, and the comparison with the sent text would no
  // longer say anything about order.
  json body = json::object();
  body["email"] = "a@b.cn";
  body["code"] = "738291";
  body["deviceName"] = "desk";
  body["refreshToken"] = "rt-55aa";
  body["password"] = "pw-77";
  const HttpResponse r = await(ApiClient::instance().post("/api/auth/login", body));
  EXPECT_EQ(r.statusCode, 200);
  EXPECT_EQ(r.data["ok"], true);

  const auto seen = _server->requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, body.dump());  // keys in the given order
  EXPECT_EQ(seen[0].header("content-type"), "application/json");
  EXPECT_TRUE(LogLines::contains("ApiClient.post: path=/api/auth/login, data="));
  EXPECT_TRUE(LogLines::contains("a@b.cn"));
  EXPECT_TRUE(LogLines::contains("ApiClient.post: hasToken=true"));
  // Masking applies to the log only: the body comparison above shows that the server got the real
  // values. SetUp emptied LogLines, so the lines searched here come from this test.
  for (const char* secret : {"738291", "rt-55aa", "pw-77"}) EXPECT_FALSE(LogLines::contains(secret)) << secret;
}

// Needs no fixture, as maskedForLog is static and works on a value alone. Of the 500 records the
// first two are logged and one string counts the rest, 500 - 2 = 498. Masking also reaches into
// the objects inside the list.
TEST(MaskedForLog, LongListsShowTheirFirstItemsAndACountWithSecretsMasked) {
  nlohmann::ordered_json body = {{"table", "words"}, {"records", nlohmann::ordered_json::array()}};
  // Each inner pair begins with a string, so nlohmann reads the braces as an object with word and
  // token, not as a list of lists.
  for (int i = 0; i < 500; ++i) body["records"].push_back({{"word", "w" + std::to_string(i)}, {"token", "t-secret"}});
  const std::string logged = ApiClient::maskedForLog(body).dump();
  EXPECT_EQ(logged, R"({"table":"words","records":[{"word":"w0","token":"***"},{"word":"w1","token":"***"},"… 498 more"]})");
  // Two items are no more than the number shown, so the list is logged whole and gets no count
  // entry.
  EXPECT_EQ(ApiClient::maskedForLog(nlohmann::ordered_json::array({1, 2})).dump(), "[1,2]");
}

// The rows lie on both sides of the upper limit, 299 passing and 302 failing. They also fix the
// decoding: JSON text becomes a value, text/plain stays a string, and an empty body is null under
// either content type. A failed answer is decoded like a successful one, so callers can read
// fields from the error body.
TEST_F(ApiClientTest, StatusesOutsideTheSuccessRangeFailWithStatusAndDecodedBody) {
  struct Case {
    int status;
    std::string body;
    std::string contentType;
    bool fails;
    json decoded;
  };
  const Case cases[] = {
      {200, R"({"a":1})", "application/json", false, json::parse(R"({"a":1})")},
      {204, "", "application/json", false, nullptr},
      {299, "plain", "text/plain", false, "plain"},
      {404, R"({"error":"x"})", "application/json", true, json::parse(R"({"error":"x"})")},
      {500, "[1,2]", "application/json", true, json::parse("[1,2]")},
      {503, "down", "text/plain", true, "down"},
      {302, "", "text/plain", true, nullptr},  // a redirect without a target is not a success
  };
  for (const auto& c : cases) {
    // Scripting the path again has to replace the earlier answer, or later rows would still get
    // the 200 of the first.
    _server->on("GET", "/api/probe", Answer{c.status, c.body, c.contentType});
    SCOPED_TRACE(c.status);
    if (!c.fails) {
      const HttpResponse r = await(ApiClient::instance().get("/api/probe"));
      EXPECT_EQ(r.statusCode, c.status);
      EXPECT_EQ(r.data, c.decoded);
    } else {
      const auto e = awaitError<HttpError>(ApiClient::instance().get("/api/probe"));
      // The kind is the same for every failing status here; only statusCode() tells a 404 from a
      // 503.
      EXPECT_EQ(e.kind(), HttpErrorKind::badResponse);
      EXPECT_EQ(e.statusCode(), c.status);
      EXPECT_EQ(e.body(), c.decoded);
    }
  }
}

// The key is full of characters with a meaning in a URL: & and = would split the query, # would
// start a fragment and + may be read as a space. If the client did not encode them, param() would
// return a shortened or altered key.
TEST_F(ApiClientTest, QueryParametersArriveUnchanged) {
  _server->on("GET", "/api/file/info", Answer{200, R"({"fileSize": 5})"});
  const auto info = await(ApiClient::instance().getFileInfo("u/1/a b&c=d+e#f.mp3"));
  ASSERT_TRUE(info);
  EXPECT_EQ((*info)["fileSize"], 5);
  EXPECT_EQ(_server->requests().at(0).param("objectKey"), "u/1/a b&c=d+e#f.mp3");
}

// The class is derived from the status, 400 giving "Client error" and 502 "Server error". find()
// returns npos for a missing part, so EXPECT_NE means the part is there and the EXPECT_EQ at the
// end means it is not.
TEST_F(ApiClientTest, TheErrorTextNamesTheKindAndTheStatusClass) {
  _server->on("GET", "/api/a", Answer{400, "{}"});
  _server->on("GET", "/api/b", Answer{502, "{}"});
  const auto client = awaitError<HttpError>(ApiClient::instance().get("/api/a"));
  EXPECT_NE(std::string(client.what()).find("bad response"), std::string::npos) << client.what();
  EXPECT_NE(std::string(client.what()).find("400"), std::string::npos);
  EXPECT_NE(std::string(client.what()).find("Client error"), std::string::npos);
  const auto server = awaitError<HttpError>(ApiClient::instance().get("/api/b"));
  EXPECT_NE(std::string(server.what()).find("502"), std::string::npos);
  EXPECT_NE(std::string(server.what()).find("Server error"), std::string::npos);
  EXPECT_EQ(std::string(server.what()).find("Client error"), std::string::npos);
}

// Every 401, whatever its body, ends the login; e-mail and creation time stay.
TEST_F(ApiClientTest, Every401ClearsTheLoginSilently) {
  struct Case {
    const char* name;
    std::string body;
    std::string contentType;
  };
  // After the known codes come bodies that could trip a reader of "code": a number for a string, a
  // list for an object, plain text, nothing at all and JSON that breaks off. None of them may
  // prevent the clearing or replace the HttpError with a parse error.
  const Case cases[] = {
      {"expired", R"({"code":"TOKEN_EXPIRED","error":"token expired"})", "application/json"},
      {"revoked", R"({"code":"DEVICE_REVOKED"})", "application/json"},
      {"no code", R"({"error":"unauthorized"})", "application/json"},
      {"other code", R"({"code":42})", "application/json"},
      {"list", R"(["TOKEN_EXPIRED"])", "application/json"},
      {"text", "Unauthorized", "text/plain"},
      {"empty", "", "application/json"},
      {"broken json", "{\"code\":", "application/json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The round before ended logged out. Without a new login the later rows would pass although
    // nothing was cleared.
    login();
    auto s = storage().getSettings();
    s->userEmail = QStringLiteral("a@b.cn");
    s->userCreatedAt = DateTime::utc(2024, 1, 2, 3, 4, 5);
    storage().saveSettings(s);
    _server->on("GET", "/api/user/devices", Answer{401, c.body, c.contentType});

    const auto e = awaitError<HttpError>(ApiClient::instance().get("/api/user/devices"));
    EXPECT_EQ(e.statusCode(), 401);
    reopen();  // what was saved, not only what is in memory
    const auto after = storage().getSettings();
    EXPECT_FALSE(after->token);
    EXPECT_FALSE(after->userId);
    EXPECT_FALSE(after->deviceId);
    EXPECT_EQ(after->userEmail, QStringLiteral("a@b.cn"));
    EXPECT_EQ(after->userCreatedAt, DateTime::utc(2024, 1, 2, 3, 4, 5));
  }
}

// The body carries the same code as an expired login, but the status is 403. The status alone
// decides, so the login stays.
TEST_F(ApiClientTest, OtherFailuresKeepTheLogin) {
  _server->on("GET", "/api/user/devices", Answer{403, R"({"code":"TOKEN_EXPIRED"})"});
  awaitError<HttpError>(ApiClient::instance().get("/api/user/devices"));
  EXPECT_TRUE(storage().getSettings()->isLoggedIn());
}

TEST_F(ApiClientTest, AServerThatNeverAnswersIsAReceiveTimeout) {
  SilentServer silent;
  pointAt(silent.url());
  // The third value limits the wait for the answer. At 300 ms it runs out long before the 5 s
  // allowed for connecting, so the kind shows which limit fired.
  ApiClient::instance().setTimeouts({std::chrono::seconds(5), std::chrono::milliseconds(0), std::chrono::milliseconds(300)});
  const auto e = awaitError<HttpError>(ApiClient::instance().get("/api/user/balance"));
  EXPECT_EQ(e.kind(), HttpErrorKind::receiveTimeout) << e.what();
  EXPECT_NE(std::string(e.what()).find("receive timeout"), std::string::npos);
  EXPECT_FALSE(e.statusCode());
  // Time-outs have their own user text, different from the general network text that a refused
  // certificate gets.
  EXPECT_EQ(friendlyError(e), "网络连接超时，请检查网络后重试");
}

// The limits are the other way round here, 300 ms for connecting and 5 s for receiving. The
// handshake therefore has to count as part of connecting; counted as receiving, it would end as
// receiveTimeout.
TEST_F(ApiClientTest, ATlsHandshakeThatNeverEndsIsAConnectionTimeout) {
  SilentServer silent;
  pointAt(silent.url("https"));
  ApiClient::instance().setTimeouts({std::chrono::milliseconds(300), std::chrono::milliseconds(0), std::chrono::seconds(5)});
  const auto e = awaitError<HttpError>(ApiClient::instance().get("/api/user/balance"));
  EXPECT_EQ(e.kind(), HttpErrorKind::connectionTimeout) << e.what();
}

TEST_F(ApiClientTest, ASlowAnswerWithinTheTimeoutSucceeds) {
  _server->on("GET", "/api/user/balance", Answer{200, R"({"balance": 1})", "application/json", 150});
  ApiClient::instance().setTimeouts({std::chrono::seconds(5), std::chrono::milliseconds(0), std::chrono::seconds(3)});
  EXPECT_EQ(await(ApiClient::instance().get("/api/user/balance")).data["balance"], 1);
}

TEST_F(ApiClientTest, ASelfSignedCertificateIsRefusedAsBadCertificate) {
  ScriptedServer tls(ScriptedServer::Transport::https);
  // A good answer is ready, so a client that did not check the certificate would succeed, and
  // awaitError would throw.
  tls.on("GET", "/api/user/balance", Answer{200, R"({"balance": 1})"});
  pointAt(tls.url());
  const auto e = awaitError<HttpError>(ApiClient::instance().get("/api/user/balance"));
  EXPECT_EQ(e.kind(), HttpErrorKind::badCertificate) << e.what();
  EXPECT_EQ(tls.count("/api/user/balance"), 0);  // nothing was sent over the unverified channel
  EXPECT_EQ(friendlyError(e), "网络异常，请检查网络后重试");
}

TEST_F(ApiClientTest, NoListenerIsAConnectionErrorSayingConnectionRefused) {
  pointAt(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
  const auto e = awaitError<HttpError>(ApiClient::instance().get("/api/user/balance"));
  EXPECT_EQ(e.kind(), HttpErrorKind::connectionError) << e.what();
  EXPECT_NE(std::string(e.what()).find("connection error"), std::string::npos);
  EXPECT_NE(std::string(e.what()).find("Connection refused"), std::string::npos) << e.what();
}

TEST_F(ApiClientTest, TheTokenNeverFollowsARedirectToAnotherHost) {
  ScriptedServer other;
  // The second server could answer with 200. A followed redirect would thus end in success and
  // fail the test, instead of ending in some other error.
  other.on("GET", "/api/user/profile", Answer{200, "{}"});
  _server->on("GET", "/api/user/profile", [&other](const SeenRequest&) {
    Answer a{302, "", "text/plain"};
    a.location = (other.url() + "/api/user/profile").toStdString();
    return a;
  });
  // Another port is another origin: the redirect is refused, not followed.
  const auto e = awaitError<HttpError>(ApiClient::instance().get("/api/user/profile"));
  EXPECT_EQ(e.statusCode(), 302);
  EXPECT_EQ(other.count("/api/user/profile"), 0);
}

TEST_F(ApiClientTest, ResetConnectionLetsARunningRequestFinish) {
  _server->on("GET", "/api/slow", Answer{200, R"({"n": 1})", "application/json", 300});
  _server->on("GET", "/api/fast", Answer{200, R"({"n": 2})"});
  // A QCoro task starts when it is called, not when it is awaited. The 50 ms of spin let the
  // request go out, so the reset falls into the 300 ms for which the answer is held back.
  auto slow = ApiClient::instance().get("/api/slow");
  spin(50);
  ApiClient::instance().resetConnection();
  EXPECT_EQ(await(ApiClient::instance().get("/api/fast")).data["n"], 2);
  // Awaited last, so that the fast request is made while this one is still open. A Task cannot be
  // copied, hence the move.
  EXPECT_EQ(await(std::move(slow)).data["n"], 1);
}

TEST_F(ApiClientTest, ACancelledDownloadFailsAsCancelled) {
  _server->on("GET", "/api/download", Answer{200, std::string(1000, 'x'), "application/octet-stream", 600});
  CancelToken cancel;
  // The timer can fire only while an event loop runs, and that is the one inside await. The
  // download has started by then, and its answer is due after 600 ms, so the cancel at 100 ms
  // meets a request that is still waiting.
  QTimer::singleShot(100, &cancel, &CancelToken::cancel);
  const auto e = awaitError<HttpError>(ApiClient::instance().download("/api/download", {}, {}, &cancel));
  EXPECT_EQ(e.kind(), HttpErrorKind::cancelled);
}

}  // namespace
}  // namespace sonavi::test
