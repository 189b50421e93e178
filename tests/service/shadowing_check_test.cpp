// The shadowing check: a learner's recording of a sentence, recognised and answered as its words
// with their times. The recordings are spoken by espeak-ng: one sentence said whole, one with words
// left out; recordings that are no WAV, too long, too short or too large; the points it costs and
// gives back.
#include <set>

#include "service_fixture.h"
#include "spoken_audio.h"

namespace sonavi::service::test {
namespace {

std::string lowerLetters(const std::string& text) {
  std::string out;
  for (const char c : text)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '\'')
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The recording of a text, as the app records one: a 16 kHz mono 16-bit PCM WAV, with the moment
// of silence before and after the voice that a learner's recording has.
std::string spoken(const std::filesystem::path& dir, const std::string& name, const std::string& text) {
  std::filesystem::create_directories(dir);
  const auto raw = dir / (name + "-raw.wav"), wav = dir / (name + ".wav");
  EXPECT_TRUE(runTool({"espeak-ng", "-v", "en-us+klatt", "-s", "150", "-w", raw.string(), text}));
  EXPECT_TRUE(runTool({"sox", "-D", raw.string(), "-r", "16000", "-c", "1", "-b", "16", wav.string(), "pad", "0.4",
                       "0.4"}));
  return readFile(wav);
}

std::string silence(const std::filesystem::path& dir, const std::string& name, double seconds) {
  std::filesystem::create_directories(dir);
  const auto wav = dir / (name + ".wav");
  EXPECT_TRUE(runTool({"sox", "-D", "-n", "-r", "16000", "-c", "1", "-b", "16", wav.string(), "trim", "0",
                       std::to_string(seconds)}));
  return readFile(wav);
}

class ShadowingCheckTest : public ServiceTest {
 protected:
  std::vector<std::string> serviceArgs() const override {
    return {"--dev", "--starting-balance", "10", "--recogniser", "whisper", "--asr-model", "tiny", "--asr-threads",
            "2"};
  }
  void SetUp() override {
    ServiceTest::SetUp();
    _login = login("shadow@example.com");
  }
  httplib::Result check(const std::string& wav) {
    return as(_login).postRaw("/api/shadowing-check", wav, "audio/wav");
  }
  int64_t balance() { return bodyOf(as(_login).get("/api/user/balance"))["balance"]; }
  std::set<std::string> heardWords(const Json& answer) {
    std::set<std::string> words;
    for (const Json& w : answer["words"]) words.insert(lowerLetters(w["text"].get<std::string>()));
    return words;
  }

  Login _login;
  std::filesystem::path _audio = _dir.path() / "recordings";
};

TEST_F(ShadowingCheckTest, ASentenceSaidWholeComesBackWordByWordWithItsTimes) {
  const std::string wav = spoken(_audio, "whole", "It has been raining all week.");
  auto answer = check(wav);
  ASSERT_EQ(statusOf(answer), 200) << (answer ? answer->body : "");
  const Json body = bodyOf(answer);
  EXPECT_EQ(heardWords(body), (std::set<std::string>{"it", "has", "been", "raining", "all", "week"})) << body.dump();
  const int64_t duration = body["durationMs"];
  EXPECT_GT(duration, 1000);
  EXPECT_LT(duration, 3000);
  int64_t last = 0;
  for (const Json& w : body["words"]) {
    EXPECT_GE(w["startTime"].get<int64_t>(), last) << body.dump();
    EXPECT_LE(w["startTime"].get<int64_t>(), w["endTime"].get<int64_t>());
    EXPECT_LE(w["endTime"].get<int64_t>(), duration + 100);
    last = w["startTime"];
  }
  // Charged as recognition is: a recording under 6 s costs one point.
  EXPECT_EQ(body["cost"], 1);
  EXPECT_EQ(body["balance"], 9);
  EXPECT_EQ(balance(), 9);
  const Json history = bodyOf(as(_login).get("/api/user/balance/transactions"));
  EXPECT_EQ(history["transactions"][0]["transType"], 2);
  EXPECT_EQ(history["transactions"][0]["transNote"], "跟读检查");
}

TEST_F(ShadowingCheckTest, WordsLeftOutAreNotAnswered) {
  // "They are planning a trip to the mountains next summer." with four of its words left out.
  const std::string wav = spoken(_audio, "gaps", "They are planning a trip.");
  auto answer = check(wav);
  ASSERT_EQ(statusOf(answer), 200) << (answer ? answer->body : "");
  const std::set<std::string> heard = heardWords(bodyOf(answer));
  for (const char* said : {"planning", "trip"}) EXPECT_TRUE(heard.count(said)) << said;
  for (const char* left : {"mountains", "next", "summer"}) EXPECT_FALSE(heard.count(left)) << left;
}

TEST_F(ShadowingCheckTest, RecordingsItCannotCheckAreRefusedWithoutCharging) {
  const std::string speech = spoken(_audio, "speech", "Good morning.");
  std::string cut = speech.substr(0, 44) + "\xff";  // a header and not one whole sample
  struct Case {
    const char* what;
    std::string body;
    int status;
    const char* code;
  };
  const std::vector<Case> cases = {
      {"text, no WAV", "hello, this is no recording", 400, "BAD_AUDIO"},
      {"an empty body", "", 400, "BAD_AUDIO"},
      {"MP3 bytes named WAV", std::string("ID3\x03\x00\x00\x00\x00\x00\x00", 10) + std::string(2000, '\x55'), 400,
       "BAD_AUDIO"},
      {"25 s of silence", silence(_audio, "long", 25), 400, "RECORDING_TOO_LONG"},
      {"more than 2 MiB", speech + std::string(2 * 1024 * 1024, '\0'), 400, "RECORDING_TOO_LONG"},
      {"0.1 s", silence(_audio, "short", 0.1), 400, "RECORDING_TOO_SHORT"},
      {"a header only", cut, 400, "RECORDING_TOO_SHORT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto answer = check(c.body);
    EXPECT_EQ(statusOf(answer), c.status) << (answer ? answer->body : "");
    EXPECT_EQ(codeOf(answer), c.code);
  }
  EXPECT_EQ(statusOf(anonymous().postRaw("/api/shadowing-check", speech, "audio/wav")), 401);
  EXPECT_EQ(balance(), 10);
}

class ShadowingCheckPointsTest : public ShadowingCheckTest {
 protected:
  // A worker past its memory is ended: the check fails.
  std::vector<std::string> serviceArgs() const override {
    return {"--dev", "--starting-balance", "1", "--recogniser", "whisper", "--asr-model", "tiny", "--asr-threads",
            "2", "--asr-memory-mb", "64"};
  }
};

TEST_F(ShadowingCheckPointsTest, AFailedCheckGivesItsPointBackAndAnEmptyBalanceRefuses) {
  const std::string wav = spoken(_audio, "fail", "The weather is nice today.");
  auto failed = check(wav);
  EXPECT_EQ(statusOf(failed), 500) << (failed ? failed->body : "");
  EXPECT_EQ(codeOf(failed), "SHADOWING_FAILED");
  EXPECT_EQ(balance(), 1);
  // Seven seconds cost two points, more than the one left.
  const std::string longer = silence(_audio, "seven", 7);
  auto refused = check(longer);
  EXPECT_EQ(codeOf(refused), "INSUFFICIENT_BALANCE") << (refused ? refused->body : "");
  EXPECT_EQ(balance(), 1);
}

}  // namespace
}  // namespace sonavi::service::test
