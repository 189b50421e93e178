// Pronunciations by the piper voice the service keeps running, and by espeak-ng without it or
// when it fails.
#include <signal.h>

#include "service_fixture.h"

namespace sonavi::service::test {
namespace {

bool looksLikeMp3(const std::string& bytes) {
  return bytes.size() > 1000 && (bytes.rfind("ID3", 0) == 0 || (static_cast<unsigned char>(bytes[0]) == 0xff &&
                                                                (static_cast<unsigned char>(bytes[1]) & 0xe0) == 0xe0));
}

class VoiceTest : public ServiceTest {
 protected:
  std::vector<std::string> serviceArgs() const override {
    return {"--dev", "--recogniser", "fixture", "--voice", "piper", "--dictionary", SONAVI_FIXTURE_DICTIONARY};
  }
  std::string spoken(const char* word) {
    auto answer = anonymous().get("/api/ecdict/tts", {{"word", word}});
    EXPECT_EQ(statusOf(answer), 200) << word;
    const std::string body = answer ? answer->body : std::string();
    EXPECT_TRUE(looksLikeMp3(body)) << word;
    return body;
  }
  std::vector<pid_t> voices() { return childrenRunning(service().pid(), "voice_worker.py"); }
};

// One voice program speaks every word: started on the first, kept for the next.
TEST_F(VoiceTest, ThePiperVoiceSpeaksAndStaysRunning) {
  EXPECT_TRUE(voices().empty());
  const std::string umbrella = spoken("umbrella");
  const auto first = voices();
  ASSERT_EQ(first.size(), 1u);
  spoken("water");
  EXPECT_EQ(voices(), first);
  // Not espeak-ng's pronunciation.
  restart({"--dev", "--recogniser", "fixture", "--voice", "espeak", "--dictionary", SONAVI_FIXTURE_DICTIONARY});
  EXPECT_NE(spoken("umbrella"), umbrella);
  EXPECT_TRUE(voices().empty());
}

// A voice program that ended is started again for the next word.
TEST_F(VoiceTest, AVoiceThatEndedIsStartedAgain) {
  spoken("umbrella");
  const auto first = voices();
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(::kill(first.front(), SIGKILL), 0);
  for (int i = 0; i < 200 && !voices().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  spoken("water");
  const auto second = voices();
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NE(second, first);
}

// Without the voice installed, espeak-ng speaks.
TEST_F(VoiceTest, WithoutTheVoiceEspeakSpeaks) {
  restart({"--dev", "--recogniser", "fixture", "--voices-dir", (_dir.path() / "no-voices").string(), "--dictionary",
           SONAVI_FIXTURE_DICTIONARY});
  spoken("umbrella");
  EXPECT_TRUE(voices().empty());
}

}  // namespace
}  // namespace sonavi::service::test
