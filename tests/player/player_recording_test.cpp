#include <QDir>
#include <QFile>
#include <QTimer>
#include <qcoro/qcorosignal.h>

#include "player_fixture.h"
#include "services/audio/sentence_recordings.h"
#include "services/storage/storage_service.h"

namespace sonavi {
namespace {

using test::await;
using test::spin;
using Phase = SentenceDrill::Phase;

// A microphone: what start() and stop() were asked, a finished file at the
// path on stop(), or the error it is told to give.
class FakeRecorder : public VoiceRecorder {
 public:
  bool device = true;
  std::optional<VoiceError::Kind> stopFails;
  QStringList started;
  int cancels = 0;
  bool hasInputDevice() const override { return device; }
  void start(const QString& path) override {
    started << path;
    _path = path;
    _recording = true;
  }
  bool isRecording() const override { return _recording; }
  std::chrono::milliseconds recordedLength() const override { return std::chrono::milliseconds(_recording ? 800 : 0); }
  std::chrono::milliseconds stop() override {
    _recording = false;
    if (stopFails) throw VoiceError(*stopFails);
    QDir().mkpath(QFileInfo(_path).absolutePath());
    test::writeAll(_path, "RIFF new");
    return std::chrono::milliseconds(1200);
  }
  void cancel() override {
    if (_recording) ++cancels;
    _recording = false;
  }
  void breakOff() {
    _recording = false;
    emit failed(voiceErrorText(VoiceError::Kind::inputFailed));
  }

 private:
  QString _path;
  bool _recording = false;
};

// A speaker: play() lasts until the test (or stop()) ends it. The wait is
// not the playback's own, so it outlives the playback as the real one does.
class FakePlayback : public VoicePlayback {
 public:
  bool device = true;
  QStringList played;
  std::shared_ptr<QTimer> end = std::make_shared<QTimer>();
  bool hasOutputDevice() const override { return device; }
  QCoro::Task<bool> play(QString path) override {
    played << path;
    _playing = true;
    const std::shared_ptr<QTimer> done = end;
    done->setSingleShot(true);
    done->setInterval(0);
    co_await qCoro(done.get(), &QTimer::timeout);
    co_return true;
  }
  void stop() override {
    if (_playing) finish();
  }
  bool isPlaying() const override { return _playing; }
  void finish() {
    _playing = false;
    end->start();
    spin(10);
  }

 private:
  bool _playing = false;
};

class PlayerRecordingTest : public test::DrillTest {
 protected:
  void SetUp() override {
    DrillTest::SetUp();
    addTalkWithTwoLines();
  }
  PlayerPageState& openWithVoice(const TrainingModes& modes = {}) {
    storage().saveTrainingModesForFolder(_folder->id, modes.encode());
    PlayerPageState& page = makePage(_file->id, std::nullopt);
    auto recorder = std::make_unique<FakeRecorder>();
    auto playback = std::make_unique<FakePlayback>();
    _recorder = recorder.get();
    _playback = playback.get();
    page.setVoiceRecorder(std::move(recorder));
    page.setVoicePlayback(std::move(playback));
    await(page.loadAudioFile());
    spin(0);
    return page;
  }
  QString recordingOf(const char* id) {
    return *SentenceRecordings(storage().dataDirectory()).pathFor(QString::fromLatin1(id));
  }
  // V, V: a recording, then its comparison up to the recording playing.
  void recordThenHearTheOriginal(PlayerPageState& page) {
    page.handleKey(Qt::Key_V);
    spin(0);
    page.handleKey(Qt::Key_V);
    spin(0);
    endClip();
  }
  QString lastSnack() const { return _host.snackBars.empty() ? QString() : _host.snackBars.back().first; }

  FakeRecorder* _recorder = nullptr;
  FakePlayback* _playback = nullptr;
};


TEST_F(PlayerRecordingTest, RecordingASentenceThenHearsTheOriginalAndTheRecording) {
  auto& page = openWithVoice();
  position(5500);  // the second sentence plays
  ASSERT_EQ(page.currentSentenceIndex(), 1);
  EXPECT_FALSE(page.recording()->hasRecording());

  EXPECT_TRUE(page.handleKey(Qt::Key_V));
  spin(0);
  EXPECT_EQ(_recorder->started, QStringList{recordingOf("s2")});
  EXPECT_TRUE(page.recording()->isRecording());
  EXPECT_FALSE(_player->playing());  // the original stops for the learner's voice
  EXPECT_EQ(page.recording()->recordingStatus(), "录音中 0:00.8 · 按 V 停止");

  const std::size_t clips = _player->clips.size();
  page.handleKey(Qt::Key_V);
  spin(0);
  EXPECT_FALSE(page.recording()->isRecording());
  EXPECT_TRUE(QFile::exists(recordingOf("s2")));
  EXPECT_EQ(lastSnack(), "录音已保存（0:01.2）");
  EXPECT_TRUE(page.recording()->hasRecording());
  EXPECT_TRUE(page.recording()->hasRecordingAt(1));
  EXPECT_FALSE(page.recording()->hasRecordingAt(0));

  // Then at once the original, as a clip of the sentence...
  ASSERT_EQ(_player->clips.size(), clips + 1);
  EXPECT_EQ(_player->clips.back(), (Clip{5000, 9000}));
  EXPECT_TRUE(_player->playing());
  EXPECT_EQ(page.recording()->recordingStatus(), "对比：原声");
  EXPECT_TRUE(_playback->played.isEmpty());
  // ...and the recording after it.
  endClip();
  EXPECT_EQ(_playback->played, QStringList{recordingOf("s2")});
  EXPECT_EQ(page.recording()->recordingStatus(), "对比：我的录音");
  _playback->finish();
  EXPECT_FALSE(page.recording()->isComparing());
  EXPECT_EQ(page.recording()->recordingStatus(), "");
  // Plain playback has no clip afterwards and waits at the sentence's start.
  EXPECT_EQ(_player->clips.back(), (Clip{-1, -1}));
  EXPECT_EQ(_player->seeks.back().first, Micros(5'000'000));
  EXPECT_FALSE(_player->playing());
  position(5000);  // as the engine reports the seek

  // C compares again; a sentence without a recording says how to make one.
  page.handleKey(Qt::Key_C);
  spin(0);
  EXPECT_EQ(page.recording()->recordingStatus(), "对比：原声");
  page.playSentence(0);
  spin(0);
  EXPECT_FALSE(page.recording()->isComparing());  // the learner moved on
  position(0);
  page.handleKey(Qt::Key_C);
  spin(0);
  EXPECT_EQ(lastSnack(), "这句还没有录音，按 V 录音");
}

TEST_F(PlayerRecordingTest, ASentenceJoinedWithTheNextIsRecordedAndComparedAsOne) {
  auto settings = storage().getSettings();
  settings->minSentenceDuration = 6;  // the first, of 4 s, is one with the second
  storage().saveSettings(settings);
  auto& page = openWithVoice();
  position(5500);  // heard inside the second
  page.handleKey(Qt::Key_V);
  spin(0);
  EXPECT_EQ(_recorder->started, QStringList{recordingOf("s1")});
  page.handleKey(Qt::Key_V);
  spin(0);
  EXPECT_EQ(_player->clips.back(), (Clip{0, 9000}));
  position(6000);  // the highlight follows the second: still the same recording
  EXPECT_TRUE(page.recording()->hasRecording());
  endClip();
  EXPECT_EQ(_playback->played, QStringList{recordingOf("s1")});
}

TEST_F(PlayerRecordingTest, WithoutAMicrophoneNothingChangesButTheMessage) {
  auto& page = openWithVoice();
  _recorder->device = false;
  position(1000);
  ASSERT_TRUE(_player->playing());
  page.handleKey(Qt::Key_V);
  spin(0);
  EXPECT_EQ(lastSnack(), "没有找到麦克风，请连接录音设备后重试");
  EXPECT_TRUE(_recorder->started.isEmpty());
  EXPECT_FALSE(page.recording()->isRecording());
  EXPECT_TRUE(_player->playing());
  EXPECT_FALSE(QDir(SentenceRecordings(storage().dataDirectory()).directory()).exists());
}

TEST_F(PlayerRecordingTest, AFailedRecordingKeepsThePreviousOne) {
  auto& page = openWithVoice();
  QDir().mkpath(SentenceRecordings(storage().dataDirectory()).directory());
  test::writeAll(recordingOf("s1"), "RIFF old");
  const std::vector<std::pair<VoiceError::Kind, const char*>> failures = {
      {VoiceError::Kind::tooShort, "录音时间太短，请重新录音"},
      {VoiceError::Kind::fileFailed, "无法保存录音，请检查磁盘空间后重试"},
  };
  for (const auto& [kind, text] : failures) {
    SCOPED_TRACE(text);
    _recorder->stopFails = kind;
    const std::size_t clips = _player->clips.size();
    page.handleKey(Qt::Key_V);
    spin(0);
    page.handleKey(Qt::Key_V);
    spin(0);
    EXPECT_EQ(lastSnack(), QString::fromUtf8(text));
    EXPECT_EQ(test::readAll(recordingOf("s1")), "RIFF old");
    EXPECT_EQ(_player->clips.size(), clips);  // nothing to compare
    EXPECT_FALSE(page.recording()->isRecording());
  }
  // The microphone going away in the middle says so and ends the recording.
  _recorder->stopFails.reset();
  page.handleKey(Qt::Key_V);
  spin(0);
  _recorder->breakOff();
  EXPECT_FALSE(page.recording()->isRecording());
  EXPECT_EQ(lastSnack(), "录音设备出现问题，录音没有完成，请重试");
}

TEST_F(PlayerRecordingTest, RecordingDuringACountdownWaitsForTheLearner) {
  TrainingModes m;
  m.autoPause = true;
  m.gapFactor = 1;
  auto& page = openWithVoice(m);
  endClip();
  ASSERT_TRUE(page.drill()->countdownRunning());
  page.handleKey(Qt::Key_V);
  spin(0);
  EXPECT_FALSE(page.drill()->countdownRunning());
  EXPECT_EQ(page.drill()->phase(), Phase::waiting);
  page.handleKey(Qt::Key_V);
  spin(0);
  endClip();  // the original
  _playback->finish();
  // The drill stays where it was: the learner goes on.
  EXPECT_EQ(page.drill()->phase(), Phase::waiting);
  EXPECT_EQ(_player->clips.back(), (Clip{0, 4000}));
  page.handleKey(Qt::Key_Space);
  spin(0);
  EXPECT_EQ(_player->clips.back(), (Clip{5000, 9000}));
}

TEST_F(PlayerRecordingTest, ARecordingIsDeletedOnlyWhenConfirmedAndGoesWithItsSentence) {
  auto& page = openWithVoice();
  recordThenHearTheOriginal(page);
  _playback->finish();
  ASSERT_TRUE(page.recording()->hasRecording());

  _host.confirmAnswers = {false};
  await(page.recording()->deleteRecordingFlow());
  EXPECT_EQ(confirmTitles(), QStringList{"删除录音"});
  EXPECT_TRUE(QFile::exists(recordingOf("s1")));
  _host.confirmAnswers = {true};
  await(page.recording()->deleteRecordingFlow());
  EXPECT_FALSE(QFile::exists(recordingOf("s1")));
  EXPECT_FALSE(page.recording()->hasRecording());
  EXPECT_EQ(lastSnack(), "已删除录音");

  test::writeAll(recordingOf("s2"), "RIFF");
  storage().deleteSentence(QStringLiteral("s2"));
  EXPECT_FALSE(QFile::exists(recordingOf("s2")));
}

TEST_F(PlayerRecordingTest, AScreenClosedWhileDeletingIsAskedDeletesNothing) {
  auto& page = openWithVoice();
  recordThenHearTheOriginal(page);
  _playback->finish();
  _host.holdAnswers = true;
  page.recording()->deleteRecording();
  spin(0);
  ASSERT_EQ(confirmTitles(), QStringList{"删除录音"});
  _page.reset();
  _host.release(true);  // confirmed after the screen is gone
  spin(20);
  EXPECT_TRUE(QFile::exists(recordingOf("s1")));
}

TEST_F(PlayerRecordingTest, RecordingsOfSentencesDeletedElsewhereGoWhenThePlayerOpens) {
  const QString folder = SentenceRecordings(storage().dataDirectory()).directory();
  QDir().mkpath(folder);
  test::writeAll(recordingOf("s1"), "RIFF");
  test::writeAll(recordingOf("gone"), "RIFF");
  test::writeAll(folder + QStringLiteral("/notes.txt"), "mine");
  openWithVoice();
  EXPECT_TRUE(QFile::exists(recordingOf("s1")));
  EXPECT_FALSE(QFile::exists(recordingOf("gone")));
  EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/notes.txt")));
}

TEST_F(PlayerRecordingTest, LeavingTheScreenWhileRecordingOrComparingLeavesNothingBehind) {
  {
    auto& page = openWithVoice();
    page.handleKey(Qt::Key_V);
    spin(0);
    _page.reset();  // the recorder goes with the screen: the recording is dropped
    spin(50);
    EXPECT_FALSE(QFile::exists(recordingOf("s1")));
  }
  auto& page = openWithVoice();
  recordThenHearTheOriginal(page);
  ASSERT_EQ(page.recording()->recordingStatus(), "对比：我的录音");
  const std::shared_ptr<QTimer> end = _playback->end;
  _page.reset();
  end->start();  // the playback's wait ends after its screen
  spin(50);
  EXPECT_TRUE(QFile::exists(recordingOf("s1")));
}

}  // namespace
}  // namespace sonavi
