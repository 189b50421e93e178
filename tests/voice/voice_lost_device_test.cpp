// The sound system goes away in the middle of a recording (the test ends its
// PulseAudio server): the recording fails and the previous one stays.
#include <gtest/gtest.h>

#include "platform/voice/qt_voice_recorder.h"
#include "support/temp_dir.h"
#include "voice_test_support.h"

namespace sonavi::test {
namespace {

TEST(VoiceLostDeviceTest, ARecordingWhoseDeviceGoesAwayFailsAndKeepsThePrevious) {
  PulseServer& server = pulseServer();
  TempDir dir;
  const QString target = earlierRecording(dir.path());
  const QString folder = QFileInfo(target).absolutePath();

  QtVoiceRecorder recorder;
  QStringList failures;
  QObject::connect(&recorder, &VoiceRecorder::failed, [&](const QString& message) { failures << message; });
  {
    MicrophoneFeed speech(server, speechSamples(dir.path()));
    recorder.start(target);
    ASSERT_TRUE(spinUntil([&] { return recorder.recordedLength().count() > 500; }, 10000));
  }
  server.kill();
  ASSERT_TRUE(spinUntil([&] { return !failures.isEmpty(); }, 10000)) << "no failure was reported";
  EXPECT_EQ(failures, QStringList{QStringLiteral("录音设备出现问题，录音没有完成，请重试")});
  EXPECT_FALSE(recorder.isRecording());
  try {
    recorder.stop();
    FAIL() << "a broken recording was kept";
  } catch (const VoiceError& e) {
    EXPECT_EQ(e.kind(), VoiceError::Kind::inputFailed);
  }
  EXPECT_EQ(readAll(target), "an earlier recording");
  EXPECT_EQ(filesIn(folder), QStringList{QStringLiteral("s1.wav")});
  EXPECT_THROW(recorder.stop(), std::logic_error);
}

}  // namespace
}  // namespace sonavi::test
