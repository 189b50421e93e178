// A machine without microphone or speaker: the test's PulseAudio server has
// no source and no sink.
#include <gtest/gtest.h>

#include "platform/voice/qt_voice_playback.h"
#include "platform/voice/qt_voice_recorder.h"
#include "support/await_task.h"
#include "support/temp_dir.h"
#include "utils/error_utils.h"
#include "voice_test_support.h"

namespace sonavi::test {
namespace {

TEST(VoiceWithoutDeviceTest, RecordingSaysThereIsNoMicrophoneAndKeepsThePrevious) {
  // Called for its effect: the server starts on first use, and it has to be there before Qt
  // Multimedia first looks for devices.
  pulseServer();
  TempDir dir;
  const QString target = earlierRecording(dir.path());
  const QString folder = QFileInfo(target).absolutePath();

  QtVoiceRecorder recorder;
  EXPECT_FALSE(recorder.hasInputDevice());
  try {
    recorder.start(target);
    FAIL() << "a recording started without a microphone";
  } catch (const VoiceError& e) {
    EXPECT_EQ(e.kind(), VoiceError::Kind::noInputDevice);
    EXPECT_EQ(friendlyError(e), QStringLiteral("没有找到麦克风，请连接录音设备后重试"));
    // what() carries an "Exception: " prefix that friendlyError() leaves out of the text for the
    // user.
    EXPECT_STREQ(e.what(), "Exception: 没有找到麦克风，请连接录音设备后重试");
  }
  EXPECT_FALSE(recorder.isRecording());
  // The failed start() left no recording to stop, so this is a misuse by the caller (logic_error)
  // and not a VoiceError about the device.
  EXPECT_THROW(recorder.stop(), std::logic_error);
  EXPECT_EQ(readAll(target), "an earlier recording");
  EXPECT_EQ(filesIn(folder), QStringList{QStringLiteral("s1.wav")});
}

TEST(VoiceWithoutDeviceTest, PlaybackSaysThereIsNothingToPlayThrough) {
  pulseServer();
  TempDir dir;
  // A proper speech file, so that the missing output is the only reason left for play() to fail.
  const QString speech = makeSpeech(dir.file(QStringLiteral("speech.wav")), QStringLiteral("Hello."));
  QtVoicePlayback playback;
  EXPECT_FALSE(playback.hasOutputDevice());
  try {
    // Both the call and the await are inside the try, so the error may come from either.
    await(playback.play(speech));
    FAIL() << "played without an output";
  } catch (const VoiceError& e) {
    EXPECT_EQ(e.kind(), VoiceError::Kind::noOutputDevice);
    EXPECT_EQ(friendlyError(e), QStringLiteral("没有找到扬声器或耳机，无法播放录音"));
  }
  EXPECT_FALSE(playback.isPlaying());
}

}  // namespace
}  // namespace sonavi::test
