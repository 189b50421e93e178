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

// Runs a program to its end and returns its trimmed standard output. A failure is added to the
// test without stopping it, since the fatal assertions need a function returning void; callers
// catch the bad result through the lengths they assert.
QString runTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  // False covers both a program that did not start and one still running after 30 s, and then the
  // exit code is not looked at.
  if (!p.waitForFinished(30000) || p.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << ": " << p.readAllStandardError().toStdString();
  }
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Cuts to whole milliseconds and splits them by division and remainder: 3723.5 s is 3,723,500 ms,
// which gives 01:02:03,500. The widths of 2 and 3 with leading zeros are what the subtitle format
// asks for.
QString srtTime(double seconds) {
  const auto ms = static_cast<std::int64_t>(seconds * 1000);
  return QStringLiteral("%1:%2:%3,%4")
      .arg(ms / 3'600'000, 2, 10, QLatin1Char('0'))
      .arg(ms / 60'000 % 60, 2, 10, QLatin1Char('0'))
      .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
      .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

// Keeps the base fixture's storage, folder and dialogs but replaces the fake player by the real
// engine, so tests wait for real playback instead of sending events.
class PlayerEngineTest : public PlayerTest {
 protected:
  // Runs once before the first test of the suite, ahead of any player being made.
  static void SetUpTestSuite() { initAudioEngine(); }
  void SetUp() override {
    PlayerTest::SetUp();
    // The provider is built on the service, so it goes before the service is replaced and is made
    // again after it.
    _audio.reset();
    // The old service owns the fake player this points to. Fixture helpers that go through it,
    // such as position(), cannot be used in these tests.
    _player = nullptr;
    _audioService = std::make_unique<AudioService>(
        std::make_unique<MpvAudioPlayer>(MpvAudioPlayer::Options{QStringLiteral("null")}));
    _audio = std::make_unique<AudioProvider>(*_audioService);
  }
  // Two spoken sentences with gapSeconds of silence after each (after the
  // last only with gapAfterLast): the file, and each sentence's length in s.
  struct Talk {
    QString path;
    double firstLength = 0;
    double secondLength = 0;
  };
  // Builds the talk from separate pieces and measures the spoken ones, because the length of
  // synthesised speech is not known beforehand. Tests derive their sentence times from the
  // measured lengths.
  Talk makeTalk(const char* gapSeconds, bool gapAfterLast) {
    const QString first = _media.filePath("first.wav");
    const QString second = _media.filePath("second.wav");
    const QString gap = _media.filePath("gap.wav");
    Talk talk{_media.filePath("talk.wav")};
    runTool("espeak-ng", {"-w", first, "Good morning, everyone."});
    runTool("espeak-ng", {"-w", second, "Today we talk about the weather."});
    // With no input file, trim yields silence of the wanted length. Rate and channel count have to
    // match the speech, or sox refuses to join the parts.
    runTool("sox", {"-n", "-r", "22050", "-c", "1", gap, "trim", "0", gapSeconds});
    QStringList parts{first, gap, second};
    if (gapAfterLast) parts << gap;
    // The inputs come first in playing order, and sox takes the last name as its output.
    runTool("sox", parts << talk.path);
    // soxi prints the length in seconds. Text that is no number becomes 0.
    talk.firstLength = runTool("soxi", {"-D", first}).toDouble();
    talk.secondLength = runTool("soxi", {"-D", second}).toDouble();
    return talk;
  }
  QTemporaryDir _media;
};

TEST_F(PlayerEngineTest, TheHighlightMovesFromTheFirstSentenceToTheSecond) {
  const Talk made = makeTalk("0.4", false);
  const QString talk = made.path;
  const double firstLength = made.firstLength;
  const double secondLength = made.secondLength;
  // Also stops here when a tool failed and the length came out as 0.
  ASSERT_GT(firstLength, 0.5);
  const double secondStart = firstLength + 0.4;
  const QString srt = QStringLiteral("1\n%1 --> %2\nGood morning, everyone.\n\n2\n%3 --> %4\nToday we talk about the weather.\n")
                          .arg(srtTime(0), srtTime(firstLength), srtTime(secondStart),
                               srtTime(secondStart + secondLength));

  auto file = addFile(_folder->id, "talk.wav", 4, StorageType::external, talk);
  auto& page = openLoaded(file->id);
  ASSERT_TRUE(_host.confirms.empty()) << _host.confirms[0].message.toStdString();
  EXPECT_FALSE(page.hasSentences());
  // The picker takes its answers from a queue, so the file must be there before the import starts.
  _picker.answers.push_back({outsideFile("talk.srt", srt.toUtf8())});
  await(page.sources()->importSubtitleFlow());
  ASSERT_EQ(page.sentences().size(), 2u);

  // Playback runs in real time, so the limits are far longer than the speech and are reached only
  // on failure.
  ASSERT_TRUE(spinUntil([&] { return page.currentSentenceIndex() == 0; }, 5000));
  EXPECT_TRUE(page.isPlaying());
  ASSERT_TRUE(spinUntil([&] { return page.currentSentenceIndex() == 1; }, 10000))
      << "position " << page.positionMs();
  // The second sentence shows from the gap before it on.
  EXPECT_GE(page.positionMs(), static_cast<std::int64_t>(firstLength * 1000) - 100);
  EXPECT_TRUE(_audio->isTracking());
}

// Auto-pause with two passes per sentence over the real engine: each pass
// starts at its sentence's start, and the pause lands at the sentence's end.
TEST_F(PlayerEngineTest, TheDrillPausesAtEachSentencesEndAndRepeatsFromItsStart) {
  // The silence after the last sentence keeps its end apart from the end of the file, so the
  // second pause has to come from the drill.
  const Talk made = makeTalk("0.6", true);
  const QString talk = made.path;
  const double firstMs = made.firstLength * 1000;
  const double secondMs = made.secondLength * 1000;
  ASSERT_GT(firstMs, 500);
  // Whole milliseconds, as sentences are stored from subtitle files.
  const std::int64_t firstEnd = std::llround(firstMs);
  const std::int64_t secondStart = std::llround(firstMs + 600);
  // Each time is rounded from the full sum so rounding errors do not add up: with 1500.4 and
  // 2000.3 ms the end is 4101, while adding rounded parts would give 4100.
  const std::int64_t secondEnd = std::llround(firstMs + 600 + secondMs);

  auto file = addFile(_folder->id, "talk.wav", 5, StorageType::external, talk);
  addTimed(file->id, "s1", 0, static_cast<double>(firstEnd), "Good morning, everyone.");
  addTimed(file->id, "s2", static_cast<double>(secondStart), static_cast<double>(secondEnd),
           "Today we talk about the weather.");
  // Each sentence on its own, short as they are.
  auto settings = storage().getSettings();
  settings->minSentenceDuration = 1;
  storage().saveSettings(settings);
  TrainingModes modes;
  modes.autoPause = true;
  modes.repeats = 2;
  // Saved before the page opens, which takes up its modes from the folder while loading.
  storage().saveTrainingModesForFolder(_folder->id, modes.encode());

  // The positions heard in each pass of each sentence.
  std::map<std::pair<int, int>, std::vector<std::int64_t>> heard;
  auto& page = openLoaded(file->id);
  ASSERT_TRUE(_host.confirms.empty()) << _host.confirms[0].message.toStdString();
  Subscription positions = _audioService->positionStream().listen([&](Micros p) {
    // Positions reported while the drill waits belong to no pass and would blur the minimum and
    // maximum checked below.
    if (page.drill()->phase() == SentenceDrill::Phase::playing) {
      heard[{page.drill()->sentence(), page.drill()->pass()}].push_back(p.count() / 1000);
    }
  });

  // Checks the sentence as well as the phase: just after the first pause is left, the phase alone
  // might still be the old waiting one.
  const auto waitsAfter = [&](int sentence) {
    return spinUntil([&] {
      return page.drill()->phase() == SentenceDrill::Phase::waiting && page.drill()->sentence() == sentence;
    }, 15000);
  };
  ASSERT_TRUE(waitsAfter(0)) << "position " << _audioService->position().count();
  EXPECT_FALSE(_audioService->isPlaying());
  // The position is in microseconds and the sentence end in milliseconds; 30 ms is the allowed
  // difference.
  EXPECT_NEAR(static_cast<double>(_audioService->position().count()) / 1000, static_cast<double>(firstEnd), 30);
  // Play pressed at a pause goes on to the next sentence.
  page.togglePlay();
  ASSERT_TRUE(waitsAfter(1)) << "position " << _audioService->position().count();
  EXPECT_NEAR(static_cast<double>(_audioService->position().count()) / 1000, static_cast<double>(secondEnd), 30);

  const std::vector<std::pair<int, std::int64_t>> starts = {{0, 0}, {1, secondStart}};
  for (const auto& [sentence, startMs] : starts) {
    for (int pass : {1, 2}) {
      SCOPED_TRACE(testing::Message() << "sentence " << sentence << " pass " << pass);
      // A pass that was never heard yields an empty list here, which the next assertion reports.
      const auto& seen = heard[{sentence, pass}];
      ASSERT_FALSE(seen.empty());
      // Nothing before the sentence's start, and the pass begins right there.
      const std::int64_t earliest = *std::min_element(seen.begin(), seen.end());
      EXPECT_NEAR(static_cast<double>(earliest), static_cast<double>(startMs), 30);
      // Being more than half a second past the start shows that the pass really played.
      EXPECT_GT(*std::max_element(seen.begin(), seen.end()), startMs + 500);
    }
  }
}

}  // namespace
}  // namespace sonavi
