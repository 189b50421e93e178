// Record and compare on the player screen with the real recorder and
// playback, against this program's PulseAudio server: espeak-ng speech fed
// into its microphone, what its speaker plays captured at the sink.
#include <gtest/gtest.h>

#include <QFile>

#include "player_fixture.h"
#include "platform/voice/qt_voice_backend.h"
#include "services/audio/sentence_recordings.h"
#include "voice_test_support.h"

namespace sonavi::test {
namespace {

class PlayerVoiceTest : public DrillTest {
 protected:
  void SetUp() override {
    server = &pulseServer();
    registerQtVoiceBackend();
    DrillTest::SetUp();
    _file = addLocalFile(QStringLiteral("talk.mp3"));
    addTimed(_file->id, "s1", 0, 4000, "Good morning", "早上好");
    addTimed(_file->id, "s2", 5000, 9000, "Could you tell me the way", "请问怎么走");
  }
  QString recording(const char* id) {
    return *SentenceRecordings(storage().dataDirectory()).pathFor(QString::fromLatin1(id));
  }
  PulseServer* server = nullptr;
};

TEST_F(PlayerVoiceTest, TheLearnersVoiceIsRecordedThenPlayedAfterTheOriginal) {
  auto& page = openWith(TrainingModes{});
  ASSERT_EQ(page.currentSentenceIndex(), 0);
  {
    MicrophoneFeed speech(*server, speechSamples(_dir.path()));
    ASSERT_TRUE(page.handleKey(Qt::Key_V));
    spin(0);
    ASSERT_TRUE(page.recording()->isRecording()) << _host.snackBars.size();
    spin(2000);
    page.handleKey(Qt::Key_V);
    spin(0);
  }
  ASSERT_FALSE(page.recording()->isRecording());
  const SoxReport sox = soxReport(recording("s1"));
  EXPECT_GT(sox.seconds, 1.5);
  EXPECT_LT(sox.seconds, 3.0);
  EXPECT_GT(sox.rms, kHeardRms) << "the recording is silent";
  EXPECT_TRUE(page.recording()->hasRecordingAt(0));

  // The original first, as a clip of the sentence; its end plays the recording.
  EXPECT_EQ(_player->clips.back(), (std::pair<std::int64_t, std::int64_t>{0, 4000}));
  EXPECT_EQ(page.recording()->recordingStatus(), "对比：原声");
  SinkCapture heard(*server);
  endClip();
  EXPECT_EQ(page.recording()->recordingStatus(), "对比：我的录音");
  ASSERT_TRUE(spinUntil([&] { return !page.recording()->isComparing(); }, 10000));
  const QByteArray samples = heard.samples();
  EXPECT_GT(rmsOfS16(samples), kHeardRms) << "nothing reached the speaker";
  EXPECT_GT(loudSpanMs(samples), sox.seconds * 1000 * 0.5);
  std::printf("[player voice] recorded %.3f s at RMS %.4f; heard %.0f ms of it at RMS %.4f\n", sox.seconds, sox.rms,
              loudSpanMs(samples), rmsOfS16(samples));
}

}  // namespace
}  // namespace sonavi::test
