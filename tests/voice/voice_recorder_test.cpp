// The recorder over Qt Multimedia, recording the microphone of the test's
// own PulseAudio server while espeak-ng speech is fed into it.
#include <gtest/gtest.h>

#include <QFile>

#include "platform/voice/qt_voice_playback.h"
#include "platform/voice/qt_voice_recorder.h"
#include "support/await_task.h"
#include "support/temp_dir.h"
#include "voice_test_support.h"

namespace sonavi::test {
namespace {

using std::chrono::milliseconds;

class VoiceRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = &pulseServer();
    folder = dir.file(QStringLiteral("recordings"));
    target = folder + QStringLiteral("/s1.wav");
    QDir().mkpath(folder);
    writeAll(target, previous);
  }

  // Speaks into the microphone from now on, for as long as the feed lives.
  std::unique_ptr<MicrophoneFeed> speak() { return std::make_unique<MicrophoneFeed>(*server, speechSamples(dir.path())); }

  PulseServer* server = nullptr;
  TempDir dir;
  QString folder;
  QString target;
  const QByteArray previous = QByteArray("an earlier recording of this sentence");
  QtVoiceRecorder recorder;
};

TEST_F(VoiceRecorderTest, RecordsTwoSecondsOfSpeechAsMonoWavThatReplacesThePreviousAndPlaysBack) {
  ASSERT_TRUE(recorder.hasInputDevice());
  auto speech = speak();
  recorder.start(target);
  EXPECT_TRUE(recorder.isRecording());
  spin(2000);
  const milliseconds length = recorder.stop();
  speech.reset();

  EXPECT_FALSE(recorder.isRecording());
  EXPECT_GT(length.count(), 1500);
  EXPECT_LT(length.count(), 2600);
  const SoxReport sox = soxReport(target);
  EXPECT_EQ(sox.sampleRate, QtVoiceRecorder::kPreferredSampleRate);
  EXPECT_EQ(sox.channels, 1);
  EXPECT_EQ(sox.bits, 16);
  // The header's sizes were fixed up: sox reads the length stop() gave.
  EXPECT_NEAR(sox.seconds, length.count() / 1000.0, 0.002);
  EXPECT_GT(sox.rms, kHeardRms) << "the recording is silent";
  std::printf("[recorded] %lld ms, sox: %.3f s, RMS %.4f\n", static_cast<long long>(length.count()), sox.seconds,
              sox.rms);
  // The temporary file became the recording: nothing else is left beside it.
  EXPECT_EQ(filesIn(folder), QStringList{QStringLiteral("s1.wav")});

  // Played back into the sink, it is heard there, and the task ends once it has played.
  SinkCapture capture(*server);
  QtVoicePlayback playback;
  EXPECT_TRUE(await(playback.play(target)));
  const QByteArray heard = capture.samples();
  const double recordedSpan = loudSpanMs(readAll(target).mid(wav::kHeaderSize));
  std::printf("[played back] RMS %.4f, loud span %.0f ms of the recording's %.0f ms\n", rmsOfS16(heard),
              loudSpanMs(heard), recordedSpan);
  EXPECT_GT(rmsOfS16(heard), kHeardRms);
  // Not cut off before its end: the sink heard all of the speech (ending
  // the device as soon as it took the last sample loses about 100 ms).
  EXPECT_GT(loudSpanMs(heard), 0.97 * recordedSpan);
}

TEST_F(VoiceRecorderTest, WritesBesideTheTargetUntilStoppedAndCancelKeepsThePrevious) {
  auto speech = speak();
  recorder.start(target);
  spin(500);
  // The samples go to a file without a name (Linux) or to "s1.wav.<letters>",
  // which SentenceRecordings counts as the recording in progress; the
  // previous recording is as it was.
  const QStringList during = filesIn(folder);
  ASSERT_TRUE(during.contains(QStringLiteral("s1.wav")));
  for (const QString& name : during) {
    EXPECT_TRUE(name == QStringLiteral("s1.wav") || name.startsWith(QStringLiteral("s1.wav."))) << name.toStdString();
  }
  EXPECT_EQ(readAll(target), previous);
  EXPECT_GT(recorder.recordedLength().count(), 0);

  recorder.cancel();
  EXPECT_FALSE(recorder.isRecording());
  EXPECT_EQ(readAll(target), previous);
  EXPECT_EQ(filesIn(folder), QStringList{QStringLiteral("s1.wav")});
  EXPECT_THROW(recorder.stop(), std::logic_error);
}

TEST_F(VoiceRecorderTest, ARecordingStoppedAtOnceIsTooShortAndKeepsThePrevious) {
  recorder.start(target);
  try {
    recorder.stop();
    FAIL() << "a recording of no length was kept";
  } catch (const VoiceError& e) {
    EXPECT_EQ(e.kind(), VoiceError::Kind::tooShort);
    EXPECT_EQ(e.message(), QStringLiteral("录音时间太短，请重新录音"));
  }
  EXPECT_EQ(readAll(target), previous);
  EXPECT_EQ(filesIn(folder), QStringList{QStringLiteral("s1.wav")});
}

TEST_F(VoiceRecorderTest, AFolderThatCannotBeMadeIsAFileError) {
  // A file where the folder should be: no folder, no temporary file.
  writeAll(dir.file(QStringLiteral("blocked")), "a file");
  try {
    recorder.start(dir.file(QStringLiteral("blocked/s1.wav")));
    FAIL() << "recording started without a folder";
  } catch (const VoiceError& e) {
    EXPECT_EQ(e.kind(), VoiceError::Kind::fileFailed);
  }
  EXPECT_FALSE(recorder.isRecording());
}

TEST_F(VoiceRecorderTest, ANewRecordingReplacesTheOneInProgressWhichLeavesNothingBehind) {
  auto speech = speak();
  const QString other = folder + QStringLiteral("/s2.wav");
  recorder.start(other);
  spin(300);
  recorder.start(target);
  spin(800);
  EXPECT_GT(recorder.stop().count(), 500);
  EXPECT_EQ(filesIn(folder), QStringList{QStringLiteral("s1.wav")});
  EXPECT_GT(soxReport(target).rms, kHeardRms);
}

}  // namespace
}  // namespace sonavi::test
