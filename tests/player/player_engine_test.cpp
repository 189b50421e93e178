// The player screen over the real engine (libmpv with the silent output,
// which plays in real time) on speech made here with espeak-ng and sox.
#include <QProcess>
#include <QTemporaryDir>

#include "platform/mpv_audio_player.h"
#include "player_fixture.h"

namespace sonavi {
namespace {

using test::await;
using test::PlayerTest;
using test::spinUntil;

QString runTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(30000) || p.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << ": " << p.readAllStandardError().toStdString();
  }
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString srtTime(double seconds) {
  const auto ms = static_cast<std::int64_t>(seconds * 1000);
  return QStringLiteral("%1:%2:%3,%4")
      .arg(ms / 3'600'000, 2, 10, QLatin1Char('0'))
      .arg(ms / 60'000 % 60, 2, 10, QLatin1Char('0'))
      .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
      .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

class PlayerEngineTest : public PlayerTest {
 protected:
  static void SetUpTestSuite() { initAudioEngine(); }
  void SetUp() override {
    PlayerTest::SetUp();
    _audio.reset();
    _player = nullptr;
    _audioService = std::make_unique<AudioService>(
        std::make_unique<MpvAudioPlayer>(MpvAudioPlayer::Options{QStringLiteral("null")}));
    _audio = std::make_unique<AudioProvider>(*_audioService);
  }
  QTemporaryDir _media;
};

TEST_F(PlayerEngineTest, TheHighlightMovesFromTheFirstSentenceToTheSecond) {
  const QString first = _media.filePath("first.wav");
  const QString second = _media.filePath("second.wav");
  const QString gap = _media.filePath("gap.wav");
  const QString talk = _media.filePath("talk.wav");
  runTool("espeak-ng", {"-w", first, "Good morning, everyone."});
  runTool("espeak-ng", {"-w", second, "Today we talk about the weather."});
  runTool("sox", {"-n", "-r", "22050", "-c", "1", gap, "trim", "0", "0.4"});
  runTool("sox", {first, gap, second, talk});
  const double firstLength = runTool("soxi", {"-D", first}).toDouble();
  const double secondLength = runTool("soxi", {"-D", second}).toDouble();
  ASSERT_GT(firstLength, 0.5);
  const double secondStart = firstLength + 0.4;
  const QString srt = QStringLiteral("1\n%1 --> %2\nGood morning, everyone.\n\n2\n%3 --> %4\nToday we talk about the weather.\n")
                          .arg(srtTime(0), srtTime(firstLength), srtTime(secondStart),
                               srtTime(secondStart + secondLength));

  auto file = addFile(_folder->id, "talk.wav", 4, StorageType::external, talk);
  auto& page = openLoaded(file->id);
  ASSERT_TRUE(_host.confirms.empty()) << _host.confirms[0].message.toStdString();
  EXPECT_FALSE(page.hasSentences());
  _picker.answers.push_back({outsideFile("talk.srt", srt.toUtf8())});
  await(page.importSubtitleFlow());
  ASSERT_EQ(page.sentences().size(), 2u);

  ASSERT_TRUE(spinUntil([&] { return page.currentSentenceIndex() == 0; }, 5000));
  EXPECT_TRUE(page.isPlaying());
  ASSERT_TRUE(spinUntil([&] { return page.currentSentenceIndex() == 1; }, 10000))
      << "position " << page.positionMs();
  // The second sentence shows from the gap before it on.
  EXPECT_GE(page.positionMs(), static_cast<std::int64_t>(firstLength * 1000) - 100);
  EXPECT_TRUE(_audio->isTracking());
}

}  // namespace
}  // namespace sonavi
