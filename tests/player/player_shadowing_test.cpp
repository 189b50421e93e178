// The player's shadowing check against the reference service: the learner's
// recording of the sentence (espeak-ng speech here) is recognised by the
// service's Whisper recogniser with the tests' tiny model, and the player
// shows which words were said, the share said and the speaking rate; with the
// fixture recogniser, what the check does around the answer.
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "player_cloud_fixture.h"
#include "services/audio/sentence_recordings.h"
#include "services/cloud/auth_service.h"
#include "services/storage/storage_service.h"

namespace sonavi {
namespace {

using test::await;
using test::runs;

QStringList kinds(const QVariantList& pieces) {
  QStringList out;
  for (const QVariant& piece : pieces) out << piece.toMap().value("kind").toString();
  return out;
}

template <typename Base>
class ShadowingFixture : public Base {
 protected:
  // The learner's recording of the sentence: the text spoken, as the app records (16 kHz mono).
  void record(const QString& sentenceId, const QString& text) {
    const auto path = SentenceRecordings(StorageService::instance().dataDirectory()).pathFor(sentenceId);
    ASSERT_TRUE(path);
    const QString raw = *path + ".raw.wav";
    QDir().mkpath(QFileInfo(*path).absolutePath());
    ASSERT_TRUE(runs("espeak-ng", {"-v", "en-us+klatt", "-s", "150", "-w", raw, text}));
    ASSERT_TRUE(runs("sox", {"-D", raw, "-r", "16000", "-c", "1", "-b", "16", *path, "pad", "0.4", "0.4"}));
    QFile::remove(raw);
  }
};

using PlayerShadowingTest = ShadowingFixture<test::PlayerSpeechTest>;
using PlayerShadowingFlowTest = ShadowingFixture<test::PlayerCloudTest>;

TEST_F(PlayerShadowingTest, ASentenceSaidWholeIsAllSaidAndItsPaceComparedWithTheOriginal) {
  auto file = addLocalFile(QStringLiteral("talk.mp3"));
  auto sentence = addTimed(file->id, "s_rain", 0, 2000, "It has been raining all week.");
  // Six words from 0.1 s to 1.2 s: 327 words a minute.
  sentence->wordTimes = QStringLiteral(R"([{"text":"It","startTime":100,"endTime":300},)"
                                       R"({"text":"week.","startTime":900,"endTime":1200}])");
  storage().addSentences({sentence});
  record("s_rain", "It has been raining all week.");
  auto& page = openLoaded(file->id);
  PlayerRecording& recording = *page.recording();
  ASSERT_TRUE(recording.hasRecording());
  await(recording.checkShadowingFlow());
  ASSERT_TRUE(recording.hasShadowingCheck()) << snackTexts().join(" | ").toStdString();
  EXPECT_EQ(kinds(recording.shadowingPieces()), QStringList(6, "right"));
  EXPECT_EQ(recording.shadowingScore(), "跟读完整度 100%");
  // espeak-ng asked for 150 words a minute says these at about 200 (measured 201).
  const QRegularExpression rhythm(QStringLiteral("^语速 (\\d+) 词/分 · 原声 327 词/分 · 偏慢$"));
  const auto match = rhythm.match(recording.shadowingRhythm());
  ASSERT_TRUE(match.hasMatch()) << recording.shadowingRhythm().toStdString();
  EXPECT_GE(match.captured(1).toInt(), 140);
  EXPECT_LE(match.captured(1).toInt(), 260);
  EXPECT_EQ(recording.shadowingNote(), "消耗 1 点 · 余额 99 点");
}

TEST_F(PlayerShadowingTest, WordsLeftOutShowAsNotSaid) {
  auto file = addLocalFile(QStringLiteral("talk.mp3"));
  addTimed(file->id, "s_trip", 0, 3500, "They are planning a trip to the mountains next summer.");
  record("s_trip", "They are planning a trip.");
  auto& page = openLoaded(file->id);
  PlayerRecording& recording = *page.recording();
  await(recording.checkShadowingFlow());
  ASSERT_TRUE(recording.hasShadowingCheck()) << snackTexts().join(" | ").toStdString();
  QStringList shown = kinds(recording.shadowingPieces());
  // What was not said is missing; of what was, the tiny model may mishear one word (on two cores
  // it hears "our" for "a", on more all five right).
  shown.removeAll("extra");
  ASSERT_EQ(shown.size(), 10);
  EXPECT_EQ(shown.mid(5), QStringList(5, "missing"));
  EXPECT_GE(shown.mid(0, 5).count("right"), 4) << shown.join(" ").toStdString();
  EXPECT_TRUE(recording.shadowingScore() == "跟读完整度 50%" || recording.shadowingScore() == "跟读完整度 40%")
      << recording.shadowingScore().toStdString();
}

TEST_F(PlayerShadowingFlowTest, TheCheckNeedsARecordingAndALoginAndGoesWithItsRecording) {
  auto file = addLocalFile(QStringLiteral("talk.mp3"));
  addTimed(file->id, "s_morning", 0, 1500, "Good morning, everyone.");
  auto& page = openLoaded(file->id);
  PlayerRecording& recording = *page.recording();
  await(recording.checkShadowingFlow());
  EXPECT_EQ(snackTexts(), QStringList{"这句还没有录音，按 V 录音"});

  record("s_morning", "Good morning, everyone.");
  emit recording.recordingChanged();
  // The fixture recogniser answers its transcript, which begins with the sentence.
  await(recording.checkShadowingFlow());
  ASSERT_TRUE(recording.hasShadowingCheck()) << snackTexts().join(" | ").toStdString();
  EXPECT_EQ(kinds(recording.shadowingPieces()).mid(0, 3), QStringList(3, "right"));
  EXPECT_EQ(recording.shadowingScore(), "跟读完整度 100%");
  EXPECT_FALSE(recording.isCheckingShadowing());

  // A deleted recording takes its check with it.
  _host.confirmAnswers = {true};
  await(recording.deleteRecordingFlow());
  EXPECT_FALSE(recording.hasShadowingCheck());
  EXPECT_EQ(recording.shadowingScore(), QString());

  // Deleted while the check is under way: its answer is of a recording that is gone.
  record("s_morning", "Good morning, everyone.");
  emit recording.recordingChanged();
  recording.checkShadowing();
  ASSERT_TRUE(recording.isCheckingShadowing());
  _host.confirmAnswers = {true};
  await(recording.deleteRecordingFlow());
  for (int i = 0; i < 250 && recording.isCheckingShadowing(); ++i) test::spin(20);
  EXPECT_FALSE(recording.isCheckingShadowing());
  EXPECT_FALSE(recording.hasShadowingCheck());

  record("s_morning", "Good morning, everyone.");
  await(AuthService::instance().logout());
  await(recording.checkShadowingFlow());
  EXPECT_EQ(snackTexts().back(), "跟读检查失败：请登录后使用此功能");
  EXPECT_FALSE(recording.hasShadowingCheck());
}

}  // namespace
}  // namespace sonavi
