// Malformed, mistyped, oversized and misdirected requests: each gets an error answer in the
// contract's form, and none of them changes anything.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "service_fixture.h"
#include "sync_records.h"

namespace sonavi::service::test {
namespace {

// Sends requests that are broken in form, type, size or target and compares the account's state
// before and after. Each test starts with a fresh login of one account; snapshot gathers what that
// account can see, and an equal snapshot at the end shows that nothing was changed. Requests go
// through the API session where it can express them, through a plain HTTP client where the body
// must be raw, and through rawExchange where the HTTP itself is broken. The last test turns to
// valid pushes from several threads, none of which may be lost.
class BadInputTest : public ServiceTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first, since the login needs a running service.
    ServiceTest::SetUp();
    _login = login("a@example.com");
  }

  // Everything a request could have changed, read back through the API and the data folder.
  Json snapshot() {
    auto api = as(_login);
    Json state;
    // A null lastSyncAt asks for records from the beginning. One page of 500 is read per table, so
    // a test that compares snapshots should keep its tables below that.
    for (const char* table : {"folders", "audio_files", "groups", "sentences", "words", "sentence_words",
                              "review_histories"})
      state[table] = bodyOf(api.post("/api/sync/pull", {{"table", table}, {"lastSyncAt", nullptr}, {"limit", 500}}));
    state["balance"] = bodyOf(api.get("/api/user/balance"));
    state["transactions"] = bodyOf(api.get("/api/user/balance/transactions"))["total"];
    // Only the number of devices is kept, because their activity times may move between two
    // snapshots without any bad request being the cause.
    state["devices"] = bodyOf(api.get("/api/user/devices"))["devices"].size();
    std::size_t objects = 0;
    // is_regular_file counts as 0 or 1, so folders add nothing. The iterator throws if the objects
    // folder does not exist.
    for (const auto& entry : std::filesystem::directory_iterator(_dir.path() / "objects")) objects += entry.is_regular_file();
    state["objects"] = objects;
    return state;
  }

  Login _login;
};

// A push of one whole word whose field holds the zero character (a new field when it is not one).
std::string withZero(const std::string& field) {
  Json record = word("kept", at(2));
  // The length of 5 is needed: without it the string would end at the zero character and hold just
  // "ke".
  record[field] = std::string("ke\0pt", 5);
  return Json{{"table", "words"}, {"records", Json::array({record})}}.dump();
}

TEST_F(BadInputTest, BadRequestsGetErrorAnswersAndChangeNothing) {
  auto api = as(_login);
  // Gives the account a word that a wrongly accepted request could damage; several cases below
  // name the same word.
  api.post("/api/sync/push", {{"table", "words"}, {"records", {word("kept", at(1))}}});
  const Json before = snapshot();

  struct Case {
    const char* name;
    const char* method;
    std::string path;
    std::string body;
    int status;
  };
  // Five MiB of spaces inside an otherwise valid empty list, so that size is the only thing wrong
  // with it.
  const std::string huge = R"({"table":"words","records":[)" + std::string(5 * 1024 * 1024, ' ') + "]}";
  const Case cases[] = {
      {"truncated JSON", "POST", "/api/sync/push", R"({"table":"words","records":[{"word":)", 400},
      {"not JSON at all", "POST", "/api/sync/push", "table=words", 400},
      {"JSON text instead of object", "POST", "/api/sync/push", R"("words")", 400},
      {"JSON null", "POST", "/api/sync/push", "null", 400},
      {"empty body", "POST", "/api/sync/pull", "", 400},
      {"records not a list", "POST", "/api/sync/push", R"({"table":"words","records":"kept"})", 400},
      // A record that does not fit is refused alone, in an answer of 200 that names it.
      {"record with wrong types", "POST", "/api/sync/push",
       R"({"table":"words","records":[{"word":"kept","interval":"9"}]})", 200},
      {"oversized body", "POST", "/api/sync/push", huge, 413},
      {"deep nesting", "POST", "/api/sync/push", std::string(100000, '[') + std::string(100000, ']'), 400},
      {"invalid UTF-8", "POST", "/api/sync/push", "{\"table\":\"words\xff\xfe\",\"records\":[]}", 400},
      {"bytes after the object", "POST", "/api/sync/push", R"({"table":"words","records":[]} garbage)", 400},
      {"two objects", "POST", "/api/sync/push", R"({"table":"words","records":[]}{})", 400},
      {"a second object after spaces", "POST", "/api/sync/pull", R"({"table":"words"}   {"table":"words"})", 400},
      {"trailing bytes on a login", "POST", "/api/auth/send-code", R"({"email":"x@example.com"}x)", 400},
      {"trigger without key", "POST", "/api/asr-trigger", "{}", 400},
      {"trigger of a path", "POST", "/api/asr-trigger", R"({"objectKey":"../../db.sqlite"})", 404},
      {"unbind with a path", "DELETE", "/api/user/devices/..%2F..%2Fx", "", 404},
      {"unknown route", "GET", "/api/../db.sqlite", "", 404},
      {"unknown API", "GET", "/api/admin", "", 404},
      {"grant nothing", "POST", "/__test/grant", R"({"points":-5})", 400},
      {"login with a list", "POST", "/api/auth/login", R"({"email":["a@example.com"],"code":"1"})", 400},
      // No text anywhere may hold the zero character (PostgreSQL cannot keep one).
      {"zero character in a word", "POST", "/api/sync/push", withZero("word"), 400},
      {"zero character in a meaning", "POST", "/api/sync/push", withZero("meaning"), 400},
      {"zero character in a name", "POST", "/api/sync/push", withZero(std::string("x\0", 2)), 400},
      {"zero character in an e-mail address", "POST", "/api/auth/send-code", R"({"email":"a\u0000@example.com"})",
       400},
  };
  for (const auto& c : cases) {
    // A new client for each case, so a connection that the service closes after one bad request
    // does not spoil the next.
    httplib::Client client("127.0.0.1", service().port());
    // Every case carries a valid login and the test token, so a refusal comes from the path or the
    // body and not from missing credentials.
    const httplib::Headers headers = {{"Authorization", "Bearer " + _login.token},
                                      {"X-Test-Token", service().testToken()}};
    httplib::Result answer = std::string(c.method) == "GET"    ? client.Get(c.path, headers)
                             : std::string(c.method) == "DELETE" ? client.Delete(c.path, headers)
                                                                 : client.Post(c.path, headers, c.body, "application/json");
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(answer->status, c.status) << c.name;
    const Json body = bodyOf(answer);
    ASSERT_TRUE(body.is_object()) << c.name << ": " << answer->body.substr(0, 200);
    const Json refused = body.value("refused", Json::array());
    // The error stands in one of two places. With status 200 it is the single entry of "refused",
    // as for the interval sent as "9"; with any other status it is the body itself.
    const Json& error = c.status == 200 && !refused.empty() ? refused[0] : body;
    EXPECT_EQ(refused.size(), c.status == 200 ? 1u : 0u) << c.name;
    EXPECT_FALSE(error.value("code", "").empty()) << c.name;
    EXPECT_FALSE(error.value("error", "").empty()) << c.name;
  }
  // Compared once after all cases, so a failure here does not say which of them made the change.
  EXPECT_EQ(snapshot(), before);
}

// A backslash written before "u0000" is a backslash: the text is kept as it came.
TEST_F(BadInputTest, ABackslashBeforeU0000IsPlainText) {
  auto api = as(_login);
  // The C++ literal holds one backslash before u0000, and JSON doubles it on the way. A search of
  // the raw body for the escape of the zero character would find one here and refuse good text.
  const std::string text = "back\\u0000slash";
  ASSERT_EQ(statusOf(api.post("/api/sync/push", {{"table", "words"}, {"records", {word(text, at(1))}}})), 200);
  const Json page = bodyOf(api.post("/api/sync/pull", {{"table", "words"}, {"lastSyncAt", nullptr}, {"limit", 50}}));
  ASSERT_EQ(page["records"].size(), 1u);
  EXPECT_EQ(page["records"][0]["word"], text);
}

TEST_F(BadInputTest, AnotherAccountsTokenReachesOnlyThatAccount) {
  auto mine = as(_login);
  mine.post("/api/sync/push", {{"table", "folders"}, {"records", {folder("f1", "mine", at(1))}}});
  const Json before = snapshot();
  const Login other = login("b@example.com");
  auto theirs = as(other);
  // The other account uses the same id, f1, with a different time. If folders were found by id
  // alone, this push could reach the first account's folder.
  theirs.post("/api/sync/push", {{"table", "folders"}, {"records", {folder("f1", "theirs", at(9), true)}}});
  EXPECT_EQ(statusOf(theirs.del("/api/user/devices/" + _login.deviceId)), 404);
  EXPECT_EQ(snapshot(), before);
}

// Encodes every byte, letters included, so a zero or an invalid byte can travel in a path: the
// byte 0xFF becomes %FF and the letter d becomes %64.
std::string percentEncoded(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    // A plain char may be negative for bytes from 0x80 up, and the shifted value would then index
    // outside the digits.
    const auto byte = static_cast<unsigned char>(c);
    out += '%';
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

// An id no stored text can hold names nothing, on either engine: not found, like any unknown id.
TEST_F(BadInputTest, IdsThatAreNoTextNameNothing) {
  auto api = as(_login);
  const Json before = snapshot();
  // In turn: bytes that never occur in UTF-8, a zero character kept by the explicit length of 8,
  // an overlong form of the slash, and a continuation byte with no lead byte.
  const std::string ids[] = {"task_\xff\xfe", std::string("task_a\0b", 8), "\xc0\xaf", "dev\x80ice"};
  for (const std::string& id : ids) {
    auto task = api.get("/api/asr-query", {{"taskId", id}});
    // PrintToString shows the unprintable bytes as escapes in a failure message.
    EXPECT_EQ(statusOf(task), 404) << testing::PrintToString(id);
    EXPECT_EQ(codeOf(task), "TASK_NOT_FOUND") << testing::PrintToString(id);
    auto device = api.del("/api/user/devices/" + percentEncoded(id));
    EXPECT_EQ(statusOf(device), 404) << testing::PrintToString(id);
    EXPECT_EQ(codeOf(device), "DEVICE_NOT_FOUND") << testing::PrintToString(id);
  }
  EXPECT_EQ(snapshot(), before);
}

// Sends raw bytes on a fresh connection and reads whatever comes back.
std::string rawExchange(int port, const std::string& bytes) {
  // A plain socket is used because an HTTP client would not write requests this malformed.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  // If the connection fails, the reply stays empty. MSG_NOSIGNAL stops a connection already closed
  // by the service from ending the test program with a signal, and shutting down the sending side
  // tells the service that no more bytes will come.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    // The loop ends when the service closes its side (0) or on an error (negative); what came
    // before that is kept.
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return reply;
}

TEST_F(BadInputTest, BrokenHttpNeverStopsTheService) {
  const Json before = snapshot();
  // These include a length too large for 64 bits, a body of one byte where ten are promised, a
  // chunk size that is not hexadecimal, and a multipart body two bytes short of its stated 20. The
  // multipart request carries a real token so that a missing login is not what stops it.
  const std::string junk[] = {
      "GARBAGE\r\n\r\n",
      "POST /api/sync/push HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999999999\r\n\r\n{}",
      "POST /api/sync/push HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n{",
      "POST /api/sync/push HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
      "POST /api/upload HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=b\r\n"
      "Authorization: Bearer " + _login.token + "\r\nContent-Length: 20\r\n\r\n--b\r\nbroken part\r\n",
      "GET /" + std::string(100000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n",
      std::string(5000, '\0'),
  };
  // The replies are dropped on purpose: the test fixes no answer to junk, just that the service
  // goes on and the data stays.
  for (const auto& bytes : junk) rawExchange(service().port(), bytes);
  EXPECT_EQ(statusOf(as(_login).get("/api/user/profile")), 200);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(BadInputTest, ConcurrentPushesAreAllKept) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 5; ++t) {
    // t is captured by value, because the loop changes it while the thread is already running.
    threads.emplace_back([this, t] {
      // Each thread has its own session, so the pushes really run side by side and share no client
      // object.
      ApiSession api(service(), _login.token);
      for (int batch = 0; batch < 4; ++batch) {
        Json records = Json::array();
        for (int i = 0; i < 20; ++i)
          records.push_back(word("t" + std::to_string(t) + "b" + std::to_string(batch) + "w" + std::to_string(i), at(i)));
        EXPECT_EQ(statusOf(api.post("/api/sync/push", {{"table", "words"}, {"records", records}})), 200);
      }
    });
  }
  // All threads must have finished before the pull, or it could miss their last batches.
  for (auto& thread : threads) thread.join();
  const Json pulled = bodyOf(as(_login).post("/api/sync/pull", {{"table", "words"}, {"lastSyncAt", nullptr},
                                                                {"offset", 0}, {"limit", 500}}));
  // 5 threads with 4 batches of 20 words make 400, from t0b0w0 to t4b3w19, with no name used
  // twice. The limit of 500 is above that, so one page holds them all and hasMore is false.
  EXPECT_EQ(pulled["records"].size(), 400u);
  EXPECT_EQ(pulled["hasMore"], false);
}

}  // namespace
}  // namespace sonavi::service::test
