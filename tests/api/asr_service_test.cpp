// Cloud recognition: start, polling in series of 20 with the ask-to-continue
// callback, and reading the result.
#include <gtest/gtest.h>

#include <atomic>

#include "api_fixture.h"
#include "services/cloud/asr_service.h"
#include "support/fixed_clock.h"
#include "utils/app_exception.h"
#include "utils/error_utils.h"

namespace sonavi::test {
namespace {

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Three counters tell the two sides of a poll apart: `_queries` counts what the server answered,
// `_attempts` records the attempt numbers the client reported, and `_asked` counts how often the
// client asked whether to go on. GoogleTest builds a new fixture for each test, so all three start
// empty.
class AsrServiceTest : public ApiTest {
 protected:
  // The base SetUp has to run first, because `_server` is an empty pointer until then. Tests that
  // need another start answer script the same route again.
  void SetUp() override {
    ApiTest::SetUp();
    _server->on("POST", "/api/asr-trigger", Answer{200, R"({"taskId":"t-1"})"});
  }
  // The first `busy` queries answer 501, then the result.
  void scriptQueries(int busy, std::string result = R"({"sentences":[{"text":"Hi.","startTime":0,"endTime":900}],"translations":["嗨。"]})") {
    // The count goes up before it is compared, so with `busy` = 2 the first two queries get 501
    // and the third and later ones get the result. `busy` and `result` are captured by copy
    // because the handler outlives this call.
    _server->on("GET", "/api/asr-query", [this, busy, result](const SeenRequest&) {
      return ++_queries <= busy ? Answer{501, R"({"status":"running"})"} : Answer{200, result};
    });
  }
  AsrService _asr{10ms};
  std::atomic<int> _queries{0};
  std::vector<int> _attempts;
  int _asked = 0;
  // The limit is checked inside the callback, so each test that passes it also checks that a
  // series has 20 attempts.
  AsrService::AttemptCallback onAttempt() {
    return [this](int a, int max) {
      EXPECT_EQ(max, 20);
      _attempts.push_back(a);
    };
  }
  // The answers are used up in order. `at` throws when the client asks more often than the test
  // planned, so `answer({})` means that no question is expected. The coroutine reads its captures
  // from the lambda object, which must therefore live until the body has run.
  AsrService::ContinueCallback answer(std::vector<bool> answers) {
    return [this, answers]() -> QCoro::Task<bool> {
      co_return answers.at(static_cast<std::size_t>(_asked++));
    };
  }
};

// Two busy answers and then the result make three attempts. Request 0 is the start and request 1
// the first query, which must carry the task id from the start's answer.
TEST_F(AsrServiceTest, TriggerThenPollUntilTheResult) {
  scriptQueries(2);
  const AsrResult r = await(_asr.triggerAndPoll("u/a.mp3", "af-1", onAttempt(), answer({})));
  ASSERT_EQ(r.sentences.size(), 1u);
  EXPECT_EQ(r.sentences[0]->englishText, "Hi.");
  EXPECT_EQ(_attempts, (std::vector<int>{1, 2, 3}));
  const auto seen = _server->requests();
  EXPECT_EQ(seen.at(0).body, R"({"objectKey":"u/a.mp3"})");
  EXPECT_EQ(seen.at(1).param("taskId"), "t-1");
  EXPECT_TRUE(LogLines::contains("AsrService.triggerAndPoll: taskId=t-1"));
  EXPECT_TRUE(LogLines::contains("AsrService.pollAsrResult: attempt 3/20"));
  EXPECT_TRUE(LogLines::contains("AsrService.pollAsrResult: HttpError statusCode=501"));
}

// The 40 busy answers fill exactly two series of 20, and a question follows each full series,
// hence two questions. The result comes with query 41, which is attempt 1 of a third series: index
// 19 holds 20, index 20 holds 1, and the same again at 39 and 40.
TEST_F(AsrServiceTest, TwentyBusyAnswersAskOnceAndYesStartsANewSeries) {
  scriptQueries(40);
  const AsrResult r = await(_asr.pollAsrResult("t-1", "af-1", onAttempt(), answer({true, true})));
  EXPECT_EQ(r.sentences.size(), 1u);
  EXPECT_EQ(_asked, 2);
  ASSERT_EQ(_attempts.size(), 41u);
  EXPECT_EQ(_attempts[19], 20);
  EXPECT_EQ(_attempts[20], 1);
  EXPECT_EQ(_attempts[39], 20);
  EXPECT_EQ(_attempts[40], 1);
}

// With 1000 busy answers the result is out of reach, so only the "no" can end the poll. The count
// of 20 shows that no further query follows it.
TEST_F(AsrServiceTest, NoToWaitingEndsWithTheTimeoutText) {
  scriptQueries(1000);
  const auto e = awaitError<AppException>(_asr.pollAsrResult("t-1", "af-1", onAttempt(), answer({false})));
  EXPECT_EQ(friendlyError(e), "ASR 识别超时，请稍后重试");
  EXPECT_EQ(_queries.load(), 20);
  EXPECT_EQ(_asked, 1);
}

// Unlike 501, a 500 is not taken as "still running": the HttpError reaches the caller after a
// single query, and nobody is asked about waiting.
TEST_F(AsrServiceTest, AServerErrorEndsPollingAtOnce) {
  _server->on("GET", "/api/asr-query", [this](const SeenRequest&) {
    ++_queries;
    return Answer{500, R"({"error":"识别失败"})"};
  });
  const auto e = awaitError<HttpError>(_asr.pollAsrResult("t-1", "af-1", onAttempt(), answer({})));
  EXPECT_EQ(e.statusCode(), 500);
  EXPECT_EQ(_queries.load(), 1);
}

// Besides passing the error on, a 401 changes stored state: the settings no longer count as logged
// in afterwards.
TEST_F(AsrServiceTest, A401EndsThePollAndTheLogin) {
  _server->on("GET", "/api/asr-query", Answer{401, R"({"code":"DEVICE_REVOKED"})"});
  EXPECT_EQ(awaitError<HttpError>(_asr.pollAsrResult("t-1", "af-1", onAttempt(), answer({}))).statusCode(), 401);
  EXPECT_FALSE(storage().getSettings()->isLoggedIn());
}

TEST_F(AsrServiceTest, AnUnreadableResultIsRetriedWithinTheSeries) {
  int n = 0;
  _server->on("GET", "/api/asr-query", [&n](const SeenRequest&) {
    // A 200 whose `sentences` is a text instead of a list cannot be parsed. It uses up one attempt
    // and the poll goes on, so the second answer delivers the sentence. The log line for this case
    // speaks of a network error.
    return ++n == 1 ? Answer{200, R"({"sentences":"oops"})"}
                    : Answer{200, R"({"sentences":[{"text":"Ok."}],"translations":[]})"};
  });
  const AsrResult r = await(_asr.pollAsrResult("t-1", "af-1", onAttempt(), answer({})));
  EXPECT_EQ(r.sentences.size(), 1u);
  EXPECT_TRUE(LogLines::contains("AsrService.pollAsrResult: network error, retrying: "));
}

TEST_F(AsrServiceTest, AStartWithoutTaskIdSendsNoQuery) {
  // A missing, an empty and a null id must all end in the same message. The query count after the
  // loop covers all three rounds.
  for (const char* body : {R"({})", R"({"taskId":""})", R"({"taskId":null})"}) {
    _server->on("POST", "/api/asr-trigger", Answer{200, body});
    const auto e = awaitError<AppException>(_asr.triggerAndPoll("k", "af", onAttempt(), answer({})));
    EXPECT_EQ(e.message(), "触发 ASR 任务失败：未获取到任务 ID") << body;
  }
  EXPECT_EQ(_server->count("/api/asr-query"), 0);
}

// The error stays an HttpError with its code, from which friendlyError makes a fuller text than
// the service's own `error` field holds.
TEST_F(AsrServiceTest, StartRefusedForPointsShowsTheBalanceText) {
  _server->on("POST", "/api/asr-trigger", Answer{402, R"({"code":"INSUFFICIENT_BALANCE","error":"余额不足"})"});
  const auto e = awaitError<HttpError>(_asr.triggerAndPoll("k", "af", onAttempt(), answer({})));
  EXPECT_EQ(friendlyError(e), "点数余额不足，请充值后再试");
}

// Polling can be called without a start before it, so each entry point is checked for the login
// separately. The empty request list shows that both refuse before sending anything.
TEST_F(AsrServiceTest, BothCallsNeedALogin) {
  logout();
  EXPECT_EQ(awaitError<AppException>(_asr.triggerAndPoll("k", "af", onAttempt(), answer({}))).message(),
            "请登录后使用此功能");
  EXPECT_EQ(awaitError<AppException>(_asr.pollAsrResult("t", "af", onAttempt(), answer({}))).message(),
            "请登录后使用此功能");
  EXPECT_TRUE(_server->requests().empty());
}

// The service's answers while a task runs say how far it is; each is passed on as it comes.
TEST_F(AsrServiceTest, ProgressTheRunningAnswersTellIsPassedOn) {
  // Only the first two answers hold progress that can be read; the other two must not trigger the
  // callback. The first literal needs the delimiter `j` because its text contains a closing
  // bracket followed by a quote, which would end a plain raw string.
  const std::vector<std::string> running = {
      R"j({"code":"TASK_RUNNING","message":"the task is waiting for a recogniser (2 waiting before it)"})j",
      R"({"code":"TASK_RUNNING","message":"the task is running: 12 s of 35 s recognised"})",
      R"({"code":"TASK_RUNNING","message":"the task is still running"})",
      R"({"status":"running"})",
  };
  // The old value of the counter serves as the index: queries 0 to 3 get the running answers and
  // query 4 gets the result. An empty sentence list is a valid result and ends the poll.
  _server->on("GET", "/api/asr-query", [this, running](const SeenRequest&) {
    const auto n = static_cast<std::size_t>(_queries++);
    return n < running.size() ? Answer{501, running[n]} : Answer{200, R"({"sentences":[],"translations":[]})"};
  });
  std::vector<AsrProgress> seen;
  // `_asr` lives longer than `seen`, which is captured by reference, so no poll may run after this
  // test body ends.
  _asr.setProgressCallback([&seen](const AsrProgress& p) { seen.push_back(p); });
  await(_asr.triggerAndPoll("u/a.mp3", "af-1", onAttempt(), answer({})));
  // The first field is the number of waiting tasks, followed by the seconds done and the total.
  // While the task runs, the waiting count is absent rather than 0.
  EXPECT_EQ(seen, (std::vector<AsrProgress>{AsrProgress{2, 0, 0}, AsrProgress{std::nullopt, 12, 35}}));
}

TEST(AsrProgressOf, ReadsOnlyWhatTheAnswerTells) {
  struct Case {
    const char* body;
    std::optional<AsrProgress> progress;
  };
  // Zero is a real value for the seconds done and for the waiting count, but a total of 0 s yields
  // no progress. A message that is not text, and an answer that is a list or null, must give
  // nothing instead of throwing.
  const std::vector<Case> cases = {
      {R"({"message":"the task is running: 0 s of 7 s recognised"})", AsrProgress{std::nullopt, 0, 7}},
      {R"j({"message":"the task is waiting for a recogniser (0 waiting before it)"})j", AsrProgress{0, 0, 0}},
      {R"({"message":"the task is running: 3 s of 0 s recognised"})", std::nullopt},
      {R"({"message":42})", std::nullopt},
      {R"(["the task is running: 1 s of 2 s recognised"])", std::nullopt},
      {R"(null)", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(AsrService::progressOf(json::parse(c.body)), c.progress) << c.body;
}

TEST(AsrParse, SkippedSentencesKeepTheirTranslationIndex) {
  LogLines::clear();
  // The clock stands still so that the ids and `updatedAt` can be compared with exact values.
  FixedClock clock(DateTime::utc(2024, 5, 6, 7, 8, 9, 10));
  AsrService asr;
  const auto data = json::parse(R"({
    "sentences":[{"text":"One.","startTime":100,"endTime":900},{"text":""},{"text":"Three.","endTime":2500.5},
                 {"text":null}],
    "translations":["一。","二。","三。"]})");
  // Entries 1 and 3 have no text and are dropped. Translations are matched by position in the
  // service's list, so "Three." at index 2 gets the third translation, although it is the second
  // sentence in the result.
  const AsrResult r = asr._parseResponse(data, "af-1");
  ASSERT_EQ(r.sentences.size(), 2u);
  const auto& a = *r.sentences[0];
  const auto& b = *r.sentences[1];
  EXPECT_EQ(a.chineseText, "一。");
  EXPECT_EQ(b.englishText, "Three.");
  EXPECT_EQ(b.chineseText, "三。");
  EXPECT_EQ(b.startTime, 0);
  EXPECT_EQ(b.endTime, 2500.5);
  EXPECT_EQ(a.startTime, 100);
  // An id starts with the time in milliseconds and the index in the service's list, so the second
  // result carries 2 and not 1. The rest of the id is left open here.
  EXPECT_TRUE(a.id.startsWith(QStringLiteral("s_%1_0_").arg(clock.now().millis())));
  EXPECT_TRUE(b.id.startsWith(QStringLiteral("s_%1_2_").arg(clock.now().millis())));
  EXPECT_NE(a.id, b.id);
  for (const auto& s : r.sentences) {
    EXPECT_EQ(s->audioFileId, "af-1");
    EXPECT_FALSE(s->inReviewPool);
    EXPECT_EQ(s->interval, 1);
    EXPECT_EQ(s->easeFactor, 2.5);
    EXPECT_FALSE(s->nextReview);
    EXPECT_EQ(s->groupId, "default");
    EXPECT_EQ(s->updatedAt, clock.now());
    EXPECT_FALSE(s->isDeleted);
  }
  // The logged lengths are those of the lists as received, 4 and 3, before entries without text
  // are dropped.
  EXPECT_TRUE(LogLines::contains("AsrService: sentencesData.length=4, translationsData.length=3"));
  EXPECT_TRUE(LogLines::contains("AsrService: parsed 2 sentences"));
}

TEST(AsrParse, FewerTranslationsAndMissingListsGiveEmptyTexts) {
  AsrService asr;
  // "B." has no translation at index 1 and gets an empty text instead of being dropped. A null
  // list counts the same as a missing one.
  const auto r = asr._parseResponse(json::parse(R"({"sentences":[{"text":"A."},{"text":"B."}],"translations":["甲"]})"), "af");
  ASSERT_EQ(r.sentences.size(), 2u);
  EXPECT_EQ(r.sentences[1]->chineseText, "");
  EXPECT_TRUE(asr._parseResponse(json::parse(R"({"sentences":null})"), "af").sentences.empty());
  EXPECT_TRUE(asr._parseResponse(json::object(), "af").sentences.empty());
}

// The words with their times travel with each sentence; an answer without them, or with words
// not well formed, leaves the sentence without word times.
TEST(AsrParse, WordTimesAreKeptWithTheirSentence) {
  AsrService asr;
  const auto r = asr._parseResponse(json::parse(R"({"sentences":[
      {"text":"Good morning.","startTime":500,"endTime":1400,
       "words":[{"text":"Good","startTime":500,"endTime":800,"probability":0.9},{"text":"morning.","startTime":800,"endTime":1400}]},
      {"text":"No words.","startTime":2000,"endTime":2600},
      {"text":"Bad words.","startTime":3000,"endTime":3600,"words":[{"text":"Bad","startTime":"3000","endTime":3300}]},
      {"text":"Not a list.","startTime":4000,"endTime":4600,"words":{"text":"Not"}}],
    "translations":["早上好。","","",""]})"), "af");
  ASSERT_EQ(r.sentences.size(), 4u);
  ASSERT_TRUE(r.sentences[0]->wordTimes.has_value());
  // Both sides are parsed so that spacing in the stored text does not matter. `probability` is not
  // kept.
  EXPECT_EQ(json::parse(r.sentences[0]->wordTimes->toStdString()),
            json::parse(R"([{"text":"Good","startTime":500,"endTime":800},{"text":"morning.","startTime":800,"endTime":1400}])"));
  EXPECT_EQ(r.sentences[0]->chineseText, "早上好。");
  // Sentence 1 has no words, 2 has a start time given as text, and 3 has an object instead of a
  // list. Each loses only its word times; the size check above shows that the sentence itself
  // stays.
  for (std::size_t i = 1; i < 4; ++i) EXPECT_FALSE(r.sentences[i]->wordTimes.has_value()) << i;
}

}  // namespace
}  // namespace sonavi::test
