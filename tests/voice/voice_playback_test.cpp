// The playback over Qt Multimedia, into the test's own PulseAudio null sink.
#include <gtest/gtest.h>

#include <QPointer>

#include "platform/voice/qt_voice_playback.h"
#include "support/await_task.h"
#include "support/temp_dir.h"
#include "voice_test_support.h"

namespace sonavi::test {
namespace {

class VoicePlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = &pulseServer();
    speech = makeSpeech(dir.file(QStringLiteral("speech.wav")),
                        QStringLiteral("Please listen to the whole sentence before you answer."));
  }

  // Borrowed: the server belongs to the whole program and is shared by its tests.
  PulseServer* server = nullptr;
  TempDir dir;
  QString speech;
};

// Awaits a playback in a coroutine of its own, as a screen would, and notes
// when and how it ended.
struct Listener {
  bool ended = false;
  // Empty until the playback ends without an error; then true if it ran to its end, false if it
  // was cut short.
  std::optional<bool> playedToEnd;
  std::optional<VoiceError::Kind> error;
};
// The listener is shared because the coroutine can outlive the statement that started it: callers
// drop the returned task, and QCoro lets the coroutine run on. Taken by value, both arguments live
// in the coroutine's frame.
QCoro::Task<> listen(QCoro::Task<bool> playing, std::shared_ptr<Listener> listener) {
  try {
    listener->playedToEnd = co_await std::move(playing);
  } catch (const VoiceError& e) {
    listener->error = e.kind();
  }
  // Set last, so whoever waits for `ended` finds the result or the error already noted.
  listener->ended = true;
}

TEST_F(VoicePlaybackTest, PlaysAFileOfAnotherWriterToItsEnd) {
  QtVoicePlayback playback;
  ASSERT_TRUE(playback.hasOutputDevice());
  // Started before play(), so that the beginning of the speech is captured too.
  SinkCapture capture(*server);
  auto playing = playback.play(speech);
  EXPECT_TRUE(playback.isPlaying());
  EXPECT_TRUE(await(std::move(playing)));
  EXPECT_FALSE(playback.isPlaying());
  const QByteArray heard = capture.samples();
  EXPECT_GT(rmsOfS16(heard), kHeardRms);
  // Measured like the capture, from first to last loud sample, so silence around the speech does
  // not count. With 3000 ms spoken, more than 2910 must be heard, and a loss of 100 ms would fail.
  const double spoken = loudSpanMs(asRaw16k(speech));
  std::printf("[played] loud span %.0f ms of the file's %.0f ms\n", loudSpanMs(heard), spoken);
  // All of it was heard (ending the device as soon as it took the last
  // sample loses about 100 ms).
  EXPECT_GT(loudSpanMs(heard), 0.97 * spoken);
}

TEST_F(VoicePlaybackTest, StopAndANewPlayCutThePlaybackShort) {
  QtVoicePlayback playback;
  auto first = std::make_shared<Listener>();
  listen(playback.play(speech), first);
  spin(300);
  auto second = std::make_shared<Listener>();
  listen(playback.play(speech), second);
  // The replaced playback's awaiter gets false, not an exception, while isPlaying() now speaks for
  // the second one.
  ASSERT_TRUE(spinUntil([&] { return first->ended; }, 5000));
  EXPECT_EQ(first->playedToEnd, false);
  EXPECT_TRUE(playback.isPlaying());

  spin(300);
  playback.stop();
  EXPECT_FALSE(playback.isPlaying());
  ASSERT_TRUE(spinUntil([&] { return second->ended; }, 5000));
  EXPECT_EQ(second->playedToEnd, false);
  EXPECT_FALSE(second->error);
  playback.stop();  // nothing plays: nothing happens
}

TEST_F(VoicePlaybackTest, DestroyedWhilePlayingItsAwaiterEndsAfterwardsNotInside) {
  auto playback = std::make_unique<QtVoicePlayback>();
  auto listener = std::make_shared<Listener>();
  listen(playback->play(speech), listener);
  spin(300);
  playback.reset();
  // No event loop has run since the reset, so an `ended` already true could only come from the
  // destructor resuming the coroutine. It must resume later, from the event loop, and still get
  // false.
  EXPECT_FALSE(listener->ended) << "the awaiting coroutine ran inside the destructor";
  ASSERT_TRUE(spinUntil([&] { return listener->ended; }, 5000));
  EXPECT_EQ(listener->playedToEnd, false);
  EXPECT_FALSE(listener->error);
}

TEST_F(VoicePlaybackTest, AFileThatIsNoPcmWavIsUnreadable) {
  writeAll(dir.file(QStringLiteral("text.wav")), "this is not a sound file");
  // A sound file in good order with the same speech, but with 32-bit floating-point samples: being
  // a WAV is not enough.
  const QString floats = dir.file(QStringLiteral("float.wav"));
  runTool(QStringLiteral("sox"), {speech, QStringLiteral("-e"), QStringLiteral("floating-point"), QStringLiteral("-b"),
                                  QStringLiteral("32"), floats});
  const QString cases[] = {dir.file(QStringLiteral("missing.wav")), dir.file(QStringLiteral("text.wav")), floats};
  // One object serves all the cases, so each failure must leave it idle and fit for the next
  // play().
  QtVoicePlayback playback;
  for (const QString& path : cases) {
    SCOPED_TRACE(path.toStdString());
    try {
      await(playback.play(path));
      ADD_FAILURE() << "played";
    } catch (const VoiceError& e) {
      EXPECT_EQ(e.kind(), VoiceError::Kind::unreadableFile);
      EXPECT_EQ(e.message(), QStringLiteral("无法读取录音文件，请重新录音"));
    }
    EXPECT_FALSE(playback.isPlaying());
  }
}

}  // namespace
}  // namespace sonavi::test
