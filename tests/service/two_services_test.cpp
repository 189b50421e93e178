// Two services on one database, as several run behind one address: whatever one of them decides
// (a code and its tries, the devices of an account, where a pull goes on, the change times) the
// other one sees. Objects are one shared folder here.
#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "sync_fixture.h"

namespace sonavi::service::test {
namespace {

class TwoServicesTest : public ServiceTest {
 protected:
  std::vector<std::string> serviceArgs() const override {
    return {"--dev", "--recogniser", "fixture", "--asr-delay-ms", "0", "--device-limit", "2",
            "--code-sends-per-email", "20"};
  }
  void SetUp() override {
    ServiceTest::SetUp();
    auto args = serviceArgs();
    args.insert(args.end(), {"--db", databaseFor(_dir.path()), "--objects", (_dir.path() / "objects").string()});
    _second = std::make_unique<ServiceProcess>(_secondDir.path(), args);
  }

  ServiceProcess& first() { return service(); }
  ServiceProcess& second() { return *_second; }

  // A code asked of one service, for logging in at any.
  static std::string codeFrom(ServiceProcess& asked, const std::string& email) {
    ApiSession api(asked);
    EXPECT_EQ(statusOf(api.post("/api/auth/send-code", {{"email", email}})), 200);
    return asked.waitForCode(email);
  }
  static httplib::Result loginAt(ServiceProcess& at, const std::string& email, const std::string& code,
                                 const std::string& device) {
    return ApiSession(at).post("/api/auth/login", {{"email", email}, {"code", code}, {"deviceName", device}});
  }
  static Login loggedIn(ServiceProcess& asked, ServiceProcess& at, const std::string& email, const std::string& device) {
    auto answer = loginAt(at, email, codeFrom(asked, email), device);
    EXPECT_EQ(statusOf(answer), 200) << (answer ? answer->body : "no answer");
    const Json body = bodyOf(answer);
    return Login{body.value("token", ""), body.value("userId", ""), body.value("deviceId", "")};
  }
  static Json pullPage(ApiSession& api, const std::string& table, const Json& since, int offset) {
    auto answer = api.post("/api/sync/pull", {{"table", table}, {"lastSyncAt", since}, {"offset", offset}, {"limit", 50}});
    EXPECT_EQ(statusOf(answer), 200) << (answer ? answer->body : "no answer");
    return bodyOf(answer);
  }
  static void pushAll(ApiSession& api, const std::string& table, const std::vector<Json>& records) {
    for (std::size_t start = 0; start < records.size(); start += 50) {
      Json batch = Json::array();
      for (std::size_t i = start; i < std::min(records.size(), start + 50); ++i) batch.push_back(records[i]);
      auto answer = api.post("/api/sync/push", {{"table", table}, {"records", batch}});
      ASSERT_EQ(statusOf(answer), 200) << (answer ? answer->body : "no answer");
    }
  }

  TempDir _secondDir;
  std::unique_ptr<ServiceProcess> _second;
};

TEST_F(TwoServicesTest, ACodeAskedOfOneServiceLogsInAtTheOther) {
  const std::string code = codeFrom(first(), "learner@example.com");
  auto answer = loginAt(second(), "learner@example.com", code, "PC-01 (Linux)");
  ASSERT_EQ(statusOf(answer), 200) << (answer ? answer->body : "no answer");
  ApiSession atFirst(first(), bodyOf(answer)["token"]);
  EXPECT_EQ(bodyOf(atFirst.get("/api/user/profile"))["email"], "learner@example.com");
  // Spent at the second service, the code is spent at the first one too.
  EXPECT_EQ(codeOf(loginAt(first(), "learner@example.com", code, "PC-02 (Linux)")), "INVALID_CODE");
}

TEST_F(TwoServicesTest, WrongTriesAtEitherServiceUseUpTheSameCode) {
  const std::string code = codeFrom(first(), "learner@example.com");
  const std::string wrong = code == "000000" ? "111111" : "000000";
  // Five tries in all (the default), alternating between the services: the fifth wrong one spends
  // the code, and then the right code is refused at both.
  const struct {
    bool atSecond;
    const char* code;
    const char* expected;
  } tries[] = {{true, "wrong", "INVALID_CODE"},
               {false, "wrong", "INVALID_CODE"},
               {true, "wrong", "INVALID_CODE"},
               {false, "wrong", "INVALID_CODE"},
               {true, "wrong", "CODE_ATTEMPTS_EXHAUSTED"},
               {false, "right", "CODE_ATTEMPTS_EXHAUSTED"},
               {true, "right", "CODE_ATTEMPTS_EXHAUSTED"}};
  int n = 0;
  for (const auto& t : tries) {
    ServiceProcess& at = t.atSecond ? second() : first();
    auto answer = loginAt(at, "learner@example.com", std::string(t.code) == "right" ? code : wrong, "PC-01 (Linux)");
    EXPECT_EQ(statusOf(answer), 400) << "try " << n;
    EXPECT_EQ(codeOf(answer), t.expected) << "try " << n;
    ++n;
  }
}

TEST_F(TwoServicesTest, TheDeviceLimitCountsTheDevicesOfBothServices) {
  const Login one = loggedIn(first(), first(), "learner@example.com", "device one");
  loggedIn(second(), second(), "learner@example.com", "device two");
  // The limit is two: a third device is refused wherever it asks and logs in.
  for (auto [asked, at] : {std::pair{&first(), &second()}, std::pair{&second(), &first()}, std::pair{&first(), &first()}}) {
    auto answer = loginAt(*at, "learner@example.com", codeFrom(*asked, "learner@example.com"), "device three");
    EXPECT_EQ(statusOf(answer), 403);
    EXPECT_EQ(codeOf(answer), "DEVICE_LIMIT_REACHED");
  }
  ApiSession api(second(), one.token);
  EXPECT_EQ(bodyOf(api.get("/api/user/devices"))["devices"].size(), 2u);
}

TEST_F(TwoServicesTest, RecordsPushedAtOneServiceArePulledAtTheOther) {
  const Login a = loggedIn(first(), first(), "learner@example.com", "device A");
  const Login b = loggedIn(second(), second(), "learner@example.com", "device B");
  ApiSession pushing(first(), a.token);
  std::vector<Json> words;
  for (int i = 0; i < 120; ++i) words.push_back(word("w" + std::to_string(i), at(i)));
  pushAll(pushing, "words", words);

  // The pages alternate between the services: second, first, second.
  ApiSession atSecond(second(), b.token);
  ApiSession atFirst(first(), b.token);
  std::multiset<std::string> seen;
  bool more = true;
  for (int page = 0; more && page < 10; ++page) {
    const Json body = pullPage(page % 2 == 0 ? atSecond : atFirst, "words", nullptr, page * 50);
    for (const auto& r : body["records"]) seen.insert(r["word"].get<std::string>());
    more = body.value("hasMore", false);
  }
  EXPECT_FALSE(more);
  EXPECT_EQ(seen.size(), 120u);
  EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), 120u);
}

TEST_F(TwoServicesTest, APullBegunAtOneServiceGoesOnAtTheOtherWhereItEnded) {
  const Login a = loggedIn(first(), first(), "learner@example.com", "device A");
  const Login b = loggedIn(second(), second(), "learner@example.com", "device B");
  ApiSession pushing(first(), a.token);
  pushAll(pushing, "sentences", {sentence("s1", "a1", at(1)), sentence("s2", "a1", at(1))});
  std::vector<Json> links;
  for (int i = 0; i < 20; ++i) links.push_back(link("s1", "one" + std::to_string(i), at(1)));
  for (int i = 0; i < 40; ++i) links.push_back(link("s2", "two" + std::to_string(i), at(1)));
  pushAll(pushing, "sentence_words", links);

  ApiSession pullingFirst(first(), b.token);
  const Json page1 = pullPage(pullingFirst, "sentence_words", nullptr, 0);
  ASSERT_EQ(page1["records"].size(), 50u);
  ASSERT_TRUE(page1["hasMore"].get<bool>());
  // Between the pages s1 is deleted, and its 20 links (all on the first page) go from the log:
  // counted by offset, the second page would start 20 rows too late.
  Json gone = sentence("s1", "a1", at(1));
  gone["isDeleted"] = true;
  gone["updatedAt"] = at(9);
  pushAll(pushing, "sentences", {gone});
  ApiSession pullingSecond(second(), b.token);
  const Json page2 = pullPage(pullingSecond, "sentence_words", nullptr, 50);

  std::map<std::string, int> twoLinks;
  for (const auto& page : {page1, page2})
    for (const auto& r : page["records"])
      if (r["sentenceId"] == "s2") ++twoLinks[r["word"].get<std::string>()];
  EXPECT_EQ(twoLinks.size(), 40u);
  for (const auto& [text, times] : twoLinks) EXPECT_EQ(times, 1) << text;
  EXPECT_FALSE(page2.value("hasMore", true));
}

TEST_F(TwoServicesTest, ChangeTimesOfBothServicesNeverHideAWriteBehindAWatermark) {
  const Login a = loggedIn(first(), first(), "learner@example.com", "device A");
  const Login b = loggedIn(second(), second(), "learner@example.com", "device B");
  ApiSession aAtFirst(first(), a.token), aAtSecond(second(), a.token);
  ApiSession bAtFirst(first(), b.token), bAtSecond(second(), b.token);
  // Each round pushes one word at one service and pulls since the last watermark at the other:
  // every word comes in the pull right after its push, exactly once.
  Json watermark = nullptr;
  for (int i = 0; i < 30; ++i) {
    const bool pushAtFirst = i % 2 == 0;
    const std::string text = "w" + std::to_string(i);
    pushAll(pushAtFirst ? aAtFirst : aAtSecond, "words", {word(text, at(i))});
    const Json page = pullPage(pushAtFirst ? bAtSecond : bAtFirst, "words", watermark, 0);
    ASSERT_EQ(page["records"].size(), 1u) << "round " << i << ": " << page.dump();
    EXPECT_EQ(page["records"][0]["word"], text);
    watermark = page["maxUpdatedAt"];
  }
  // In the change log, in the order of its numbers, every write has a later time than the one
  // before (each was reported before the next was made), whichever service made it.
  EXPECT_EQ(runOnDatabase(_dir.path(), "SELECT COUNT(*) FROM sync_log").value, "30");
  EXPECT_EQ(runOnDatabase(_dir.path(), "SELECT COUNT(*) FROM sync_log l JOIN sync_log m ON m.seq > l.seq"
                                       " AND m.changed_at <= l.changed_at")
                .value,
            "0");
}

// Pushes of one account at both services at once, while its other device pulls at either in turn
// from the watermark of its last run: whatever order the writes commit in, none is stamped behind a
// watermark already handed out, so the puller ends with every word.
TEST_F(TwoServicesTest, PushesAtBothServicesAtOnceNeverHideAWriteBehindAWatermark) {
  const Login a = loggedIn(first(), first(), "learner@example.com", "device A");
  const Login b = loggedIn(second(), second(), "learner@example.com", "device B");
  constexpr int pushers = 4, wordsEach = 40;
  std::atomic<int> pushing = pushers;
  std::vector<std::thread> threads;
  for (int t = 0; t < pushers; ++t) {
    threads.emplace_back([&, t] {
      ApiSession api(t % 2 ? second() : first(), a.token);
      for (int i = 0; i < wordsEach; ++i)
        pushAll(api, "words", {word("w" + std::to_string(t) + "_" + std::to_string(i), at(1 + i % 50))});
      --pushing;
    });
  }
  ApiSession bAtFirst(first(), b.token), bAtSecond(second(), b.token);
  std::set<std::string> seen;
  Json watermark = nullptr;
  auto run = [&](ApiSession& api) {
    Json newest = watermark;
    for (int offset = 0;; offset += 50) {
      const Json page = pullPage(api, "words", watermark, offset);
      for (const auto& r : page["records"]) seen.insert(r["word"].get<std::string>());
      if (page.contains("maxUpdatedAt") && (newest.is_null() || page["maxUpdatedAt"] > newest))
        newest = page["maxUpdatedAt"];
      if (!page.value("hasMore", false)) break;
    }
    watermark = newest;
  };
  for (int round = 0; pushing > 0; ++round) run(round % 2 ? bAtSecond : bAtFirst);
  for (auto& thread : threads) thread.join();
  run(bAtFirst);
  run(bAtSecond);
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(pushers * wordsEach));
}

// Services sharing one pronunciation folder each trim it: a pronunciation one of them has just
// made may be removed by the other at once, and is still answered whole.
TEST_F(TwoServicesTest, PronunciationsInAFolderBothServicesTrimAreAnsweredWhole) {
  TempDir cache;
  std::vector<std::unique_ptr<ServiceProcess>> services;
  for (int i = 0; i < 2; ++i) {
    auto args = serviceArgs();
    // Every call makes its pronunciation again; espeak-ng makes them fastest.
    args.insert(args.end(), {"--cache", cache.path().string(), "--pronunciation-cache-bytes", "1", "--voice", "espeak"});
    services.push_back(std::make_unique<ServiceProcess>(i == 0 ? _dir.path() : _secondDir.path(), args));
  }
  const std::vector<std::vector<std::string>> words = {
      {"apple", "book", "city", "friend", "house", "language", "morning", "music", "question", "umbrella"},
      {"water", "weather", "world", "sentence", "people", "practice", "tomorrow", "yesterday", "rain", "sun"}};
  std::vector<std::vector<std::string>> failures(2);
  std::vector<std::thread> askers;
  for (int i = 0; i < 2; ++i) {
    askers.emplace_back([&, i] {
      ApiSession api(*services[i]);
      for (int round = 0; round < 3; ++round) {
        for (const auto& w : words[i]) {
          auto answer = api.get("/api/ecdict/tts", {{"word", w}});
          if (statusOf(answer) != 200 || answer->body.size() < 200)
            failures[i].push_back(w + ": " + std::to_string(statusOf(answer)) + " " + (answer ? answer->body : ""));
        }
      }
    });
  }
  for (auto& t : askers) t.join();
  EXPECT_TRUE(failures[0].empty()) << failures[0].front();
  EXPECT_TRUE(failures[1].empty()) << failures[1].front();
}

}  // namespace
}  // namespace sonavi::service::test
