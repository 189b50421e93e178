#include "player_fixture.h"
#include "services/storage/storage_service.h"

namespace sonavi {
namespace {

using test::await;
using test::spin;
using Phase = SentenceDrill::Phase;

TrainingModes autoPause(double gap = 0) {
  TrainingModes m;
  m.autoPause = true;
  m.gapFactor = gap;
  return m;
}

// One file with three sentences: 0–4 s, 5–9 s and a short one of 250 ms.
class PlayerTrainingTest : public test::DrillTest {
 protected:
  void SetUp() override {
    DrillTest::SetUp();
    addTalkWithTwoLines();
    addTimed(_file->id, "s3", 9500, 9750, "Yes.", "是。");
  }
  void setPlayerSettings(double minSentenceSeconds, bool skipGaps) {
    auto settings = storage().getSettings();
    settings->minSentenceDuration = minSentenceSeconds;
    settings->skipNonConversation = skipGaps;
    storage().saveSettings(settings);
  }
};

TEST_F(PlayerTrainingTest, AutoPauseStopsAfterEachSentenceUntilTheLearnerGoesOn) {
  auto& page = openWith(autoPause());
  EXPECT_EQ(page.drill()->modesSummary(), "自动暂停");
  ASSERT_EQ(_player->clips, (std::vector<Clip>{{0, 4000}}));
  EXPECT_TRUE(_player->playing());
  EXPECT_EQ(page.currentSentenceIndex(), 0);

  endClip();
  EXPECT_EQ(page.drill()->phase(), Phase::waiting);
  EXPECT_FALSE(_player->playing());
  EXPECT_EQ(page.drill()->drillHint(), "按空格或 → 继续");
  EXPECT_EQ(_player->clips.size(), 1u);  // nothing plays until the learner goes on

  EXPECT_TRUE(page.handleKey(Qt::Key_Space));
  spin(0);
  EXPECT_EQ(_player->clips.back(), (Clip{5000, 9000}));
  EXPECT_EQ(page.currentSentenceIndex(), 1);
  EXPECT_TRUE(_player->playing());

  // Space while a sentence plays pauses it, as always, and goes on within it.
  page.handleKey(Qt::Key_Space);
  spin(0);
  EXPECT_FALSE(_player->playing());
  EXPECT_EQ(page.drill()->phase(), Phase::playing);
  page.handleKey(Qt::Key_Space);
  spin(0);
  EXPECT_TRUE(_player->playing());
  EXPECT_EQ(_player->clips.size(), 2u);

  // → during a pause goes on as well; the short last sentence plays as it is timed.
  endClip();
  page.handleKey(Qt::Key_Right);
  spin(0);
  EXPECT_EQ(_player->clips.back(), (Clip{9500, 9750}));
  endClip();
  EXPECT_EQ(page.drill()->phase(), Phase::waiting);
  page.handleKey(Qt::Key_Space);
  spin(0);
  EXPECT_EQ(page.drill()->phase(), Phase::finished);
  EXPECT_EQ(page.drill()->drillHint(), "本文件已练完，按空格从头再来");
  EXPECT_FALSE(_player->playing());
  EXPECT_EQ(_player->nextCalls, 0);  // the drill does not move on to the next file
  page.handleKey(Qt::Key_Space);
  spin(0);
  EXPECT_EQ(_player->clips.back(), (Clip{0, 4000}));
}

// The speed badge shows what plays: each ladder pass's own speed, the
// chosen one again once the drill is left.
TEST_F(PlayerTrainingTest, TheSpeedShownIsTheSpeedThePassPlays) {
  TrainingModes m;
  m.repeats = 3;
  m.ladderStart = 0.75;
  m.ladderStep = 0.15;
  auto& page = openWith(m);
  QStringList shown{page.speedText()};
  QObject::connect(&page, &PlayerPageState::speedChanged, [&] {
    if (shown.back() != page.speedText()) shown << page.speedText();
  });
  const auto playing = [&] { return PlayerPageState::formatSpeed(_player->speeds.back()); };
  EXPECT_EQ(page.speedText(), playing());
  endClip();
  EXPECT_EQ(page.speedText(), playing());
  endClip();
  EXPECT_EQ(page.speedText(), playing());
  endClip();  // the next sentence's first pass
  EXPECT_EQ(page.speedText(), playing());
  await(page.drill()->applyModesFlow(TrainingModes{}));
  EXPECT_EQ(page.speedText(), playing());
  EXPECT_EQ(shown, (QStringList{"0.75x", "0.9x", "1.05x", "0.75x", "1.0x"}));
}

TEST_F(PlayerTrainingTest, RepeatsClimbTheLadderThenTheChosenSpeedAppliesAgain) {
  TrainingModes m;
  m.repeats = 3;
  m.ladderStart = 0.5;
  m.ladderStep = 0.25;
  storage().saveLoopModeForFolder(_folder->id, LoopMode::one);
  auto& page = openWith(m);
  EXPECT_EQ(page.drill()->passText(), "第 1/3 遍");
  endClip();
  EXPECT_EQ(page.drill()->passText(), "第 2/3 遍");
  endClip();
  endClip();
  EXPECT_EQ(page.currentSentenceIndex(), 1);
  EXPECT_EQ(page.drill()->passText(), "第 1/3 遍");
  // Load at 1.0, then the three passes of the first sentence and the first of the second.
  EXPECT_EQ(_player->speeds, (std::vector<double>{1.0, 0.5, 0.75, 1.0, 0.5}));
  EXPECT_EQ(_player->clips, (std::vector<Clip>{{0, 4000}, {0, 4000}, {0, 4000}, {5000, 9000}}));

  // R plays the pass again without counting it.
  page.handleKey(Qt::Key_R);
  spin(0);
  EXPECT_EQ(page.drill()->passText(), "第 1/3 遍");
  EXPECT_EQ(_player->clips.back(), (Clip{5000, 9000}));

  // With the loop mode "single" the file's last sentence leads to its first.
  page.handleKey(Qt::Key_Right);
  spin(0);
  for (int i = 0; i < 3; ++i) endClip();
  EXPECT_EQ(_player->clips.back(), (Clip{0, 4000}));
  EXPECT_EQ(page.currentSentenceIndex(), 0);

  // Leaving the modes removes the clip and plays on at the chosen speed from where it stood.
  _player->emitPosition(Micros(1'200'000));
  await(page.drill()->applyModesFlow(TrainingModes{}));
  EXPECT_EQ(_player->clips.back(), (Clip{-1, -1}));
  EXPECT_EQ(_player->speeds.back(), 1.0);
  ASSERT_FALSE(_player->seeks.empty());
  EXPECT_EQ(_player->seeks.back().first, Micros(1'200'000));
  EXPECT_EQ(page.drill()->passText(), "");
  EXPECT_TRUE(storage().getTrainingModesForFolder(_folder->id).isEmpty());
}

TEST_F(PlayerTrainingTest, TheGapCountsDownAndGoesOnByItself) {
  auto& page = openWith(autoPause(0.5));
  // Every hint the view is told of, from the moment the countdown starts.
  QStringList hints;
  QObject::connect(page.drill(), &PlayerDrill::drillChanged, [&] { hints << page.drill()->drillHint(); });
  endClip();
  EXPECT_EQ(page.drill()->phase(), Phase::countdown);
  EXPECT_TRUE(page.drill()->countdownRunning());
  EXPECT_EQ(_player->clips.size(), 1u);
  // Half of the 4-second sentence.
  spin(1500);
  EXPECT_EQ(_player->clips.size(), 1u);
  spin(900);
  EXPECT_EQ(_player->clips.back(), (Clip{5000, 9000}));
  EXPECT_FALSE(page.drill()->countdownRunning());
  // The seconds left, shown as they went down: never more than the gap, never negative.
  hints.removeAll(QString());
  ASSERT_GE(hints.size(), 5);
  double previous = 2.0;
  for (const QString& hint : hints) {
    ASSERT_TRUE(hint.endsWith(" 秒后继续")) << hint.toStdString();
    const double left = hint.section(QLatin1Char(' '), 0, 0).toDouble();
    EXPECT_LE(left, previous) << hint.toStdString();
    EXPECT_GE(left, 0.0);
    previous = left;
  }
}

TEST_F(PlayerTrainingTest, SpaceOrASeekDuringTheCountdownEndsIt) {
  auto& page = openWith(autoPause(2));
  endClip();
  ASSERT_TRUE(page.drill()->countdownRunning());
  page.handleKey(Qt::Key_Space);
  spin(0);
  EXPECT_FALSE(page.drill()->countdownRunning());
  EXPECT_EQ(_player->clips.back(), (Clip{5000, 9000}));

  endClip();
  ASSERT_TRUE(page.drill()->countdownRunning());
  // A seek into the gap before the last sentence drills that sentence.
  await(page.seekFlow(9200));
  EXPECT_FALSE(page.drill()->countdownRunning());
  EXPECT_EQ(_player->clips.back(), (Clip{9500, 9750}));
  spin(100);
  EXPECT_EQ(_player->clips.size(), 3u);
}

TEST_F(PlayerTrainingTest, LeavingTheScreenDuringTheCountdownStopsIt) {
  openWith(autoPause(0.5));
  endClip();
  ASSERT_TRUE(_page->drill()->countdownRunning());
  const std::size_t clips = _player->clips.size();
  _page.reset();
  spin(2500);
  EXPECT_EQ(_player->clips.size(), clips);
}

TEST_F(PlayerTrainingTest, OverlappingSentencesAreDrilledAsTimed) {
  addTimed(_file->id, "s1b", 3000, 6000, "Overlaps both");
  auto& page = openWith(autoPause());
  ASSERT_EQ(page.sentences().size(), 4u);
  endClip();
  page.handleKey(Qt::Key_Right);
  spin(0);
  EXPECT_EQ(_player->clips.back(), (Clip{3000, 6000}));
  // The position inside the first sentence does not move the highlight off the drilled one.
  _player->emitPosition(Micros(3'500'000));
  spin(0);
  EXPECT_EQ(page.currentSentenceIndex(), 1);
  _player->emitPosition(Micros(5'500'000));
  spin(0);
  EXPECT_EQ(page.currentSentenceIndex(), 1);
}

TEST_F(PlayerTrainingTest, BlindListeningShowsTextOnceHeard) {
  TrainingModes blind;
  blind.hideEnglish = true;
  auto& page = openWith(blind);
  EXPECT_EQ(page.drill()->modesSummary(), "盲听");
  EXPECT_TRUE(_player->clips.empty());  // blind alone plays straight through
  EXPECT_TRUE(page.drill()->englishHiddenAt(0));
  EXPECT_FALSE(page.drill()->chineseHiddenAt(0));

  // Playing on past the end of the first sentence hears it.
  for (std::int64_t ms = 3400; ms <= 4600; ms += 300) position(ms);
  EXPECT_FALSE(page.drill()->englishHiddenAt(0));
  EXPECT_TRUE(page.drill()->englishHiddenAt(1));
  // A seek past a sentence hears nothing.
  position(9900);
  EXPECT_TRUE(page.drill()->englishHiddenAt(1));
  EXPECT_TRUE(page.drill()->englishHiddenAt(2));
  // H shows the current one; a tap shows any.
  position(5500);
  const int revision = page.drill()->blindRevision();
  page.handleKey(Qt::Key_H);
  EXPECT_FALSE(page.drill()->englishHiddenAt(1));
  EXPECT_GT(page.drill()->blindRevision(), revision);
  page.drill()->revealSentence(2);
  EXPECT_FALSE(page.drill()->englishHiddenAt(2));
  page.drill()->revealSentence(7);  // no such card: nothing happens
}

TEST_F(PlayerTrainingTest, BlindWithAutoPauseShowsTheSentenceWhenItsClipEnds) {
  TrainingModes m = autoPause();
  m.hideChinese = true;
  auto& page = openWith(m);
  EXPECT_TRUE(page.drill()->chineseHiddenAt(0));
  EXPECT_FALSE(page.drill()->englishHiddenAt(0));
  endClip();
  EXPECT_FALSE(page.drill()->chineseHiddenAt(0));
  EXPECT_TRUE(page.drill()->chineseHiddenAt(1));
  // Stepping over a sentence does not count as hearing it.
  page.handleKey(Qt::Key_Right);
  spin(0);
  page.handleKey(Qt::Key_Right);
  spin(0);
  EXPECT_TRUE(page.drill()->chineseHiddenAt(1));
}

TEST_F(PlayerTrainingTest, TheDialogKeepsModesPerFolder) {
  auto other = addFolder(QStringLiteral("其他"));
  auto& page = openLoaded(_file->id);
  EXPECT_TRUE(page.drill()->isNormalMode());
  EXPECT_EQ(_player->clips.size(), 0u);
  _host.dialogAnswers.push_back(QVariantMap{{"autoPause", true}, {"gapFactor", 1.0}, {"repeats", 2},
                                            {"ladder", true}, {"ladderStart", 0.75}, {"ladderStep", 0.1},
                                            {"hideEnglish", true}, {"hideChinese", false}});
  await(page.drill()->modesDialogFlow());
  ASSERT_EQ(_host.dialogs.size(), 1u);
  EXPECT_EQ(_host.dialogs[0].dialog, "TrainingModeDialog");
  EXPECT_EQ(_host.dialogs[0].arguments.value("repeats"), 1);
  EXPECT_EQ(page.drill()->modesSummary(), "跟读停顿 1× · 2 遍 · 变速 · 盲听");
  EXPECT_EQ(_player->clips.size(), 1u);  // the drill starts at once
  EXPECT_EQ(TrainingModes::decode(storage().getTrainingModesForFolder(_folder->id)), page.drill()->modes());
  EXPECT_TRUE(storage().getTrainingModesForFolder(other->id).isEmpty());

  // A dismissed dialog and an answer the modes cannot hold change nothing.
  const TrainingModes before = page.drill()->modes();
  await(page.drill()->modesDialogFlow());
  _host.dialogAnswers.push_back(QVariantMap{{"repeats", 42}});
  await(page.drill()->modesDialogFlow());
  EXPECT_EQ(page.drill()->modes(), before);
  EXPECT_EQ(_host.dialogs[1].arguments.value("repeats"), 2);

  // The modes come back when the folder plays again.
  _page.reset();
  auto& again = openLoaded(_file->id);
  EXPECT_EQ(again.drill()->modes(), before);
  EXPECT_EQ(again.drill()->passText(), "第 1/2 遍");
}

TEST_F(PlayerTrainingTest, TimingKeysRetimeTheCurrentSentenceAndSaveIt) {
  auto& page = openLoaded(_file->id);
  position(5500);
  ASSERT_EQ(page.currentSentenceIndex(), 1);
  const DateTime stamp = storage().getSentenceById("s2")->updatedAt;
  const std::vector<std::pair<int, std::pair<double, double>>> steps = {
      {Qt::Key_BracketLeft, {4900, 9000}},
      {Qt::Key_BracketLeft, {4800, 9000}},
      {Qt::Key_BracketRight, {4900, 9000}},
      {Qt::Key_BraceRight, {4900, 9100}},
      {Qt::Key_BraceLeft, {4900, 9000}},
  };
  for (const auto& [key, times] : steps) {
    EXPECT_TRUE(page.handleKey(key));
    const auto stored = storage().getSentenceById("s2");
    EXPECT_EQ(std::make_pair(stored->startTime, stored->endTime), times);
  }
  EXPECT_TRUE(storage().getSentenceById("s2")->updatedAt.isAfter(stamp));
  EXPECT_EQ(snackTexts().back(), "本句 0:04.9 – 0:09.0");
  EXPECT_EQ(storage().getSentenceById("s1")->startTime, 0.0);  // the others stay

  // Ctrl+Z goes back one change at a time.
  page.retiming()->undoRetime();
  EXPECT_EQ(storage().getSentenceById("s2")->endTime, 9100.0);
  EXPECT_EQ(snackTexts().back(), "已撤销时间调整");
  for (int i = 0; i < 4; ++i) page.retiming()->undoRetime();
  EXPECT_EQ(storage().getSentenceById("s2")->startTime, 5000.0);
  page.retiming()->undoRetime();
  EXPECT_EQ(snackTexts().back(), "没有可撤销的时间调整");
}

TEST_F(PlayerTrainingTest, AStartMovedPastItsNeighbourKeepsTheSameSentenceCurrent) {
  addTimed(_file->id, "s2b", 5050, 6000, "Close behind");
  setPlayerSettings(0.5, true);
  auto& page = openWith(autoPause());
  page.handleKey(Qt::Key_Right);
  spin(0);
  ASSERT_EQ(page.sentences()[1]->id, "s2");
  ASSERT_EQ(page.currentSentenceIndex(), 1);
  page.handleKey(Qt::Key_BracketRight);  // 5100: now after s2b
  EXPECT_EQ(page.sentences()[1]->id, "s2b");
  EXPECT_EQ(page.sentences()[2]->id, "s2");
  EXPECT_EQ(page.currentSentenceIndex(), 2);
  EXPECT_EQ(page.drill()->sentence(), 2);
  // The drill's next pass plays the new times.
  page.handleKey(Qt::Key_R);
  spin(0);
  EXPECT_EQ(_player->clips.back(), (Clip{5100, 9000}));
}

TEST_F(PlayerTrainingTest, ShiftingTheWholeFileTakesSecondsFromTheDialog) {
  auto& page = openLoaded(_file->id);
  _host.dialogAnswers.push_back(QStringLiteral("0.5"));
  await(page.retiming()->shiftTimesDialogFlow());
  EXPECT_EQ(_host.dialogs.back().dialog, "ShiftTimesDialog");
  EXPECT_EQ(storage().getSentenceById("s1")->startTime, 500.0);
  EXPECT_EQ(storage().getSentenceById("s3")->endTime, 10250.0);
  EXPECT_EQ(snackTexts().back(), "已将全部句子平移 +0.5 秒");

  const std::vector<std::pair<const char*, const char*>> refused = {
      {"abc", "请输入 -3600 到 3600 之间的秒数"},
      {"99999", "请输入 -3600 到 3600 之间的秒数"},
      {"nan", "请输入 -3600 到 3600 之间的秒数"},
      {"0", "时间没有变化"},
  };
  for (const auto& [answer, note] : refused) {
    _host.dialogAnswers.push_back(QString::fromUtf8(answer));
    await(page.retiming()->shiftTimesDialogFlow());
    EXPECT_EQ(snackTexts().back(), QString::fromUtf8(note)) << answer;
    EXPECT_EQ(storage().getSentenceById("s1")->startTime, 500.0) << answer;
  }
  _host.dialogAnswers.push_back(QStringLiteral("-2"));
  await(page.retiming()->shiftTimesDialogFlow());
  EXPECT_EQ(storage().getSentenceById("s1")->startTime, 0.0);
  EXPECT_EQ(storage().getSentenceById("s2")->startTime, 5000.0);
  EXPECT_EQ(snackTexts().back(), "已将全部句子平移 -0.5 秒");
  page.retiming()->undoRetime();
  EXPECT_EQ(storage().getSentenceById("s2")->startTime, 5500.0);
}

TEST_F(PlayerTrainingTest, WhatWasHeardStaysHeardWhenTheFileIsRetimed) {
  TrainingModes blind;
  blind.hideEnglish = true;
  auto& page = openWith(blind);
  page.drill()->revealSentence(1);
  position(5500);
  page.handleKey(Qt::Key_BracketLeft);
  EXPECT_FALSE(page.drill()->englishHiddenAt(1));
  EXPECT_TRUE(page.drill()->englishHiddenAt(0));
}

TEST(SentenceUnits, ShortSentencesAreOneWithTheNext) {
  struct Case {
    const char* name;
    std::vector<SentenceDrill::Span> spans;
    std::int64_t minMs;
    std::vector<std::pair<int, int>> units;  // first and last sentence of each
  };
  const std::vector<Case> cases = {
      {"every sentence long enough", {{0, 3000}, {3500, 7000}}, 3000, {{0, 0}, {1, 1}}},
      {"a short one joins the next", {{0, 1000}, {1200, 4000}, {4500, 8000}}, 3000, {{0, 1}, {2, 2}}},
      {"short ones gather until long enough", {{0, 800}, {900, 1500}, {1600, 2500}, {2600, 3200}, {4000, 9000}}, 3000,
       {{0, 3}, {4, 4}}},
      {"a short last one stays alone", {{0, 4000}, {4500, 4700}}, 3000, {{0, 0}, {1, 1}}},
      {"no shortest length", {{0, 100}, {200, 300}}, 0, {{0, 0}, {1, 1}}},
      {"an overlapping long one ends the unit at its end", {{0, 500}, {100, 5000}, {5100, 9000}}, 3000,
       {{0, 1}, {2, 2}}},
      {"no sentences", {}, 3000, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SentenceUnits units(c.spans, c.minMs);
    std::vector<std::pair<int, int>> seen;
    for (const auto& u : units.units()) seen.emplace_back(u.first, u.last);
    EXPECT_EQ(seen, c.units);
    for (int i = 0; i < static_cast<int>(c.spans.size()); ++i) {
      const int u = units.unitOf(i);
      ASSERT_GE(u, 0);
      EXPECT_LE(units.unit(u).first, i);
      EXPECT_GE(units.unit(u).last, i);
    }
    EXPECT_EQ(units.unitOf(static_cast<int>(c.spans.size())), -1);
  }
  const SentenceUnits merged({{0, 1000}, {1200, 4000}}, 3000);
  EXPECT_EQ(merged.unit(0).startMs, 0);
  EXPECT_EQ(merged.unit(0).endMs, 4000);
}

TEST(SentenceUnits, SkipsGapsLongerThanTheGivenOne) {
  // Music until 2 s, a 2-second gap, a half-second gap, an overlap, then the end.
  const SentenceUnits units({{2000, 4000}, {6000, 8000}, {8500, 9000}, {8800, 9500}}, 0);
  const std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> cases = {
      {0, 2000},          // before the first line
      {1600, 2000},       // still worth it
      {1800, std::nullopt},  // about to start anyway
      {3000, std::nullopt},  // inside a sentence
      {4000, 6000},       // right at the end of one
      {5000, 6000},
      {8200, std::nullopt},  // a short gap plays
      {9000, std::nullopt},  // inside the overlapping one
      {9700, std::nullopt},  // after the last line
  };
  for (const auto& [position, target] : cases) EXPECT_EQ(units.skipTarget(position, 1000), target) << position;
  EXPECT_EQ(SentenceUnits({{500, 4000}}, 0).skipTarget(0, 1000), std::nullopt);  // a first line soon enough
  EXPECT_EQ(SentenceUnits({}, 0).skipTarget(0, 1000), std::nullopt);
}

TEST_F(PlayerTrainingTest, StepsAndTheDrillTreatAShortSentenceAsOneWithTheNext) {
  addTimed(_file->id, "s4", 9800, 12000, "Of course.");
  setPlayerSettings(3, false);
  // s1 0–4 s, s2 5–9 s, s3 9.5–9.75 s joins s4 9.8–12 s.
  auto& page = openWith(autoPause());
  endClip();
  page.handleKey(Qt::Key_Right);
  spin(0);
  endClip();
  page.handleKey(Qt::Key_Right);
  spin(0);
  EXPECT_EQ(_player->clips.back(), (Clip{9500, 12000}));
  EXPECT_EQ(page.currentSentenceIndex(), 2);
  // Inside the unit the highlight follows what is heard.
  position(10500);
  EXPECT_EQ(page.currentSentenceIndex(), 3);
  page.handleKey(Qt::Key_Right);  // the last unit: stays
  spin(0);
  EXPECT_EQ(_player->clips.back(), (Clip{9500, 12000}));

  // Plain playback steps by the same units.
  await(page.drill()->applyModesFlow(TrainingModes{}));
  position(9600);
  page.handleKey(Qt::Key_Left);
  spin(0);
  EXPECT_EQ(_player->seeks.back().first, Micros(5'000'000));
}

TEST_F(PlayerTrainingTest, PlaybackSkipsLongGapsWhenTheSettingIsOn) {
  auto file = addLocalFile(QStringLiteral("music.mp3"));
  addTimed(file->id, "m1", 3000, 5000, "After the music");
  addTimed(file->id, "m2", 8000, 10000, "After a pause");
  addTimed(file->id, "m3", 10500, 12000, "Right after");
  for (bool on : {true, false}) {
    SCOPED_TRACE(on ? "on" : "off");
    setPlayerSettings(1, on);
    const std::size_t before = _player->seeks.size();
    // The start of the file is music: skipped as soon as it plays.
    auto& page = openLoaded(file->id);
    ASSERT_TRUE(page.isPlaying());
    position(200);
    position(250);  // the same skip is asked for once
    spin(0);
    position(3100);
    position(5300);
    spin(0);
    position(10200);
    spin(0);
    std::vector<Micros> seeks;
    for (std::size_t i = before; i < _player->seeks.size(); ++i) seeks.push_back(_player->seeks[i].first);
    if (on) EXPECT_EQ(seeks, (std::vector<Micros>{Micros(3'000'000), Micros(8'000'000)}));
    else EXPECT_TRUE(seeks.empty());
    // Paused, nothing skips.
    await(page.togglePlayFlow());
    ASSERT_FALSE(page.isPlaying());
    const std::size_t paused = _player->seeks.size();
    position(6000);
    spin(0);
    EXPECT_EQ(_player->seeks.size(), paused);
    _page.reset();
  }
}

}  // namespace
}  // namespace sonavi
