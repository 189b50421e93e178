/*
 * Takes the player page through dictation with a fake player and checks the clips asked for, the
 * drill phase, what stays hidden and the scores kept in storage. A test saves the training modes,
 * opens the page, ends the clip to reach the answering phase, then submits text. Submitting has
 * two meanings: new text is checked and counted, while the same text sent again moves to the next
 * unit. The last test leaves the page out and works on the score records directly over a temporary
 * store.
 */
#include "player_fixture.h"
#include "screens/library/file_list_page.h"
#include "services/storage/dictation_records.h"
#include "services/storage/storage_service.h"
#include "services/storage/pending_changes.h"
#include "store/box_store.h"
#include "support/temp_dir.h"

namespace sonavi {
namespace {

using test::await;
using test::spin;
using Phase = SentenceDrill::Phase;

// The other fields keep their defaults, so tests that need repeats, a ladder or hidden text add
// them to the returned copy.
TrainingModes dictation() {
  TrainingModes m;
  m.dictation = true;
  return m;
}

// One file with three sentences: 0–4 s, 5–9 s and a short one of 250 ms.
class PlayerDictationTest : public test::DrillTest {
 protected:
  // The base set-up creates the folder that addLocalFile puts the file in, so it has to run first.
  // Times are in milliseconds.
  void SetUp() override {
    DrillTest::SetUp();
    _file = addLocalFile(QStringLiteral("talk.mp3"));
    addTimed(_file->id, "s1", 0, 4000, "I don't know, Tom!", "我不知道，汤姆！");
    addTimed(_file->id, "s2", 5000, 9000, "It's twenty-one days.", "二十一天。");
    addTimed(_file->id, "s3", 9500, 9750, "Yes.", "是。");
  }
  // Waits for the whole submit flow, so the check and the stored score can be read right after.
  // Calling it twice with the same text checks once and then goes on.
  void answer(PlayerPageState& page, const QString& text) {
    page.dictation()->setDictationText(text);
    await(page.dictation()->submitDictationFlow());
  }
  // Empty when the sentence has no record, which differs from a record whose best share is 0.
  std::optional<DictationScore> score(const char* id) { return storage().dictation().get(QString::fromLatin1(id)); }
};

TEST_F(PlayerDictationTest, ASentencePlaysThenWaitsForTheAnswerWhichIsCheckedAndKept) {
  auto& page = openWith(dictation());
  EXPECT_EQ(page.drill()->modesSummary(), "听写");
  ASSERT_EQ(_player->clips, (std::vector<Clip>{{0, 4000}}));
  EXPECT_TRUE(page.dictation()->dictating());  // the field shows while the sentence plays
  EXPECT_TRUE(page.drill()->englishHiddenAt(0));
  EXPECT_EQ(page.drill()->englishHiddenLabel(), "听写后显示英文 · 点击显示");

  QSignalSpy focus(&page, &PlayerPageState::dictationFocusRequested);
  // Reports position 4000 and then the completed state, and runs the event loop so the page can
  // react before the phase is read.
  endClip();
  EXPECT_EQ(page.drill()->phase(), Phase::answering);
  EXPECT_EQ(focus.count(), 1);
  EXPECT_FALSE(_player->playing());
  // Hearing the sentence does not show it: the answer does.
  EXPECT_TRUE(page.drill()->englishHiddenAt(0));

  // Case and punctuation do not matter but the missing apostrophe does: i, know and tom match,
  // dont does not, so 3 of 4 words give 75%.
  answer(page, QStringLiteral("i dont know tom"));
  ASSERT_TRUE(page.dictation()->dictationChecked());
  EXPECT_EQ(page.dictation()->dictationScore(), "听对 3/4 · 75%");
  const QVariantList pieces = page.dictation()->dictationPieces();
  ASSERT_EQ(pieces.size(), 4);
  // There is one piece per word, so index 1 is the second word, with both what was typed and what
  // was expected.
  EXPECT_EQ(pieces[1].toMap().value("kind"), "wrong");
  EXPECT_EQ(pieces[1].toMap().value("text"), "dont");
  EXPECT_EQ(pieces[1].toMap().value("expected"), "don't");
  EXPECT_FALSE(page.drill()->englishHiddenAt(0));
  // The fields are the number of attempts and the best share so far.
  EXPECT_EQ(score("s1"), (DictationScore{1, 0.75}));
  EXPECT_EQ(page.dictation()->dictationNoteAt(0), "听写 1 次 · 最佳 75%");
  EXPECT_EQ(page.dictation()->dictationNoteAt(1), "");

  // A better second try is kept as the best; a worse third one only counts.
  answer(page, QStringLiteral("I don’t know, Tom"));
  // The typographic apostrophe typed here counts as the straight one in the sentence.
  EXPECT_EQ(page.dictation()->dictationScore(), "听对 4/4 · 100%");
  // Two of four words are right, a lower share than the 1.0 already kept, so only the attempt
  // count rises.
  answer(page, QStringLiteral("I know"));
  EXPECT_EQ(score("s1"), (DictationScore{3, 1.0}));
  // Checking and correcting an answer asks for no new clip; the sentence is not played again by
  // itself.
  EXPECT_EQ(_player->clips.size(), 1u);

  // Enter on the answer as checked goes on, with an empty field.
  answer(page, QStringLiteral("I know"));
  EXPECT_EQ(_player->clips.back(), (Clip{5000, 9000}));
  EXPECT_EQ(page.currentSentenceIndex(), 1);
  EXPECT_FALSE(page.dictation()->dictationChecked());
  EXPECT_EQ(page.dictation()->dictationText(), "");
  // The submit that moved on was not a fourth attempt.
  EXPECT_EQ(score("s1")->attempts, 3);
}

TEST_F(PlayerDictationTest, AnEmptyAnswerIsRefusedAndNotCounted) {
  auto& page = openWith(dictation());
  endClip();
  // Blanks alone count as empty. Each refusal shows its own message, hence two snack bars after
  // the loop.
  for (const char* text : {"", "   "}) {
    answer(page, QString::fromUtf8(text));
    EXPECT_FALSE(page.dictation()->dictationChecked());
  }
  EXPECT_EQ(_host.snackBars.size(), 2u);
  EXPECT_EQ(_host.snackBars.back().first, "请先输入听到的内容");
  EXPECT_FALSE(score("s1"));
  EXPECT_EQ(page.drill()->phase(), Phase::answering);
}

TEST_F(PlayerDictationTest, ShowingTheAnswerRevealsItAndTheCheckIsNotScored) {
  auto& page = openWith(dictation());
  endClip();
  // Asked for before any check, so the next check still gives a result but writes no record.
  page.dictation()->showDictationAnswer();  // Tab
  EXPECT_EQ(page.dictation()->dictationAnswer(), "I don't know, Tom!");
  EXPECT_FALSE(page.drill()->englishHiddenAt(0));
  answer(page, QStringLiteral("I don't know Tom"));
  EXPECT_EQ(page.dictation()->dictationScore(), "听对 4/4 · 100% · 已看答案，不计入成绩");
  EXPECT_FALSE(score("s1"));

  // The next sentence is scored again; a tap on its hidden text is Tab too.
  answer(page, QStringLiteral("I don't know Tom"));
  // The repeated text above moved on to the second sentence, whose clip has to end before it can
  // be answered.
  endClip();
  // The shown answer belongs to one sentence and is cleared when the next begins; otherwise the
  // new sentence would be given away.
  EXPECT_EQ(page.dictation()->dictationAnswer(), "");
  page.drill()->revealSentence(1);
  EXPECT_EQ(page.dictation()->dictationAnswer(), "It's twenty-one days.");
  answer(page, QStringLiteral("its twenty one days"));
  EXPECT_FALSE(score("s2"));
}

TEST_F(PlayerDictationTest, ReplayPlaysTheSentenceAgainAndKeepsTheAnswer) {
  auto& page = openWith(dictation());
  endClip();
  page.dictation()->setDictationText(QStringLiteral("I don't"));
  // The key only starts the replay; the following spin lets it reach the player.
  EXPECT_TRUE(page.handleKey(Qt::Key_R));
  spin(0);
  // A replay asks for the same clip a second time.
  EXPECT_EQ(_player->clips, (std::vector<Clip>{{0, 4000}, {0, 4000}}));
  EXPECT_EQ(page.drill()->phase(), Phase::playing);
  EXPECT_TRUE(page.dictation()->dictating());
  EXPECT_EQ(page.dictation()->dictationText(), "I don't");
  endClip();
  EXPECT_EQ(page.drill()->phase(), Phase::answering);
  answer(page, QStringLiteral("I don't know Tom"));
  // Hearing the sentence twice is still one attempt, as attempts count checked answers and not
  // passes.
  EXPECT_EQ(score("s1"), (DictationScore{1, 1.0}));
}

TEST_F(PlayerDictationTest, RepeatsAndTheLadderPlayEveryPassBeforeTheAnswer) {
  TrainingModes m = dictation();
  m.repeats = 2;
  m.ladderStart = 0.5;
  m.ladderStep = 0.5;
  auto& page = openWith(m);
  EXPECT_EQ(page.drill()->passText(), "第 1/2 遍");
  // Two repeats need two clip ends: the first starts the second clip, and the next one opens the
  // answer.
  endClip();
  EXPECT_EQ(page.drill()->phase(), Phase::playing);
  EXPECT_EQ(_player->clips.size(), 2u);
  endClip();
  EXPECT_EQ(page.drill()->phase(), Phase::answering);
}

TEST_F(PlayerDictationTest, BlindHidesTheTranslationUntilHeardAndTheEnglishUntilAnswered) {
  TrainingModes m = dictation();
  m.hideChinese = true;
  m.hideEnglish = true;
  auto& page = openWith(m);
  EXPECT_TRUE(page.drill()->chineseHiddenAt(0));
  EXPECT_TRUE(page.drill()->englishHiddenAt(0));
  endClip();
  EXPECT_FALSE(page.drill()->chineseHiddenAt(0));  // heard
  EXPECT_TRUE(page.drill()->englishHiddenAt(0));   // not answered yet
  // A wholly wrong answer is still an answer: it reveals the English and stores one attempt with a
  // best share of 0.
  answer(page, QStringLiteral("x"));
  EXPECT_FALSE(page.drill()->englishHiddenAt(0));
  EXPECT_EQ(score("s1"), (DictationScore{1, 0.0}));
}

TEST_F(PlayerDictationTest, ASentenceShorterThanTheSettingIsDictatedWithTheNextAndBothAreScored) {
  auto settings = storage().getSettings();
  // This setting is in seconds while sentence times are in milliseconds. The first sentence lasts
  // 4 s, below 5, so it is joined with the second. It is saved before the page opens, so the first
  // clip is already the joined one.
  settings->minSentenceDuration = 5;
  storage().saveSettings(settings);
  auto& page = openWith(dictation());
  // The clip runs from the first start to the second end, including the silent second between 4000
  // and 9000.
  EXPECT_EQ(_player->clips.back(), (Clip{0, 9000}));
  EXPECT_EQ(page.dictation()->dictationSentenceText(), "I don't know, Tom! It's twenty-one days.");
  endClip();
  answer(page, QStringLiteral("I don't know Tom it's twenty one days"));
  // One answer writes a record for each sentence of the unit, under its own id.
  EXPECT_EQ(score("s1"), (DictationScore{1, 1.0}));
  EXPECT_EQ(score("s2"), (DictationScore{1, 1.0}));
  // The answer reveals the whole unit but nothing beyond it.
  EXPECT_FALSE(page.drill()->englishHiddenAt(1));
  EXPECT_TRUE(page.drill()->englishHiddenAt(2));
}

TEST_F(PlayerDictationTest, SentencesDictatedTogetherAreLitTogetherAndSaySo) {
  auto settings = storage().getSettings();
  settings->minSentenceDuration = 5;
  storage().saveSettings(settings);
  auto& page = openWith(dictation());
  EXPECT_EQ(page.dictation()->dictationUnitNote(), "本题包含 2 句");
  // The lit range is a pair of sentence indexes, both inclusive.
  EXPECT_EQ(std::make_pair(page.litFirst(), page.litLast()), std::make_pair(0, 1));
  // The clip plays on into the second sentence: both stay lit.
  position(6000);
  // The current index follows the position, while the lit range follows the dictated unit, so the
  // two may differ.
  EXPECT_EQ(page.currentSentenceIndex(), 1);
  EXPECT_EQ(std::make_pair(page.litFirst(), page.litLast()), std::make_pair(0, 1));
  endClip();
  EXPECT_EQ(std::make_pair(page.litFirst(), page.litLast()), std::make_pair(0, 1));
  // The answer is checked against both, not against the first card alone.
  answer(page, QStringLiteral("I don't know, Tom!"));
  ASSERT_TRUE(page.dictation()->dictationResult());
  EXPECT_EQ(page.dictation()->dictationResult()->rightCount, 4);
  EXPECT_GT(page.dictation()->dictationResult()->wordCount, 4);
  // The text differs from the checked one, so this is a new check and not a step to the next unit.
  answer(page, QStringLiteral("I don't know, Tom! It's twenty-one days."));
  EXPECT_DOUBLE_EQ(page.dictation()->dictationResult()->shareRight(), 1.0);
  // The next unit is one sentence: one card lit, no note.
  answer(page, QStringLiteral("I don't know, Tom! It's twenty-one days."));
  // At 250 ms the third sentence is also below the setting, but nothing follows it to join, so it
  // stands alone.
  EXPECT_EQ(_player->clips.back(), (Clip{9500, 9750}));
  EXPECT_EQ(std::make_pair(page.litFirst(), page.litLast()), std::make_pair(2, 2));
  EXPECT_EQ(page.dictation()->dictationUnitNote(), "");
  // Back to plain playback: the sentence being heard alone.
  await(page.drill()->applyModesFlow(TrainingModes{}));
  position(1000);
  EXPECT_EQ(std::make_pair(page.litFirst(), page.litLast()), std::make_pair(0, 0));
}

TEST_F(PlayerDictationTest, TheLastSentenceFinishesTheFile) {
  auto& page = openWith(dictation());
  page.playSentence(2);
  spin(0);
  endClip();
  answer(page, QStringLiteral("yes"));
  // The first submit checks the answer. This one would go on, and with no sentence left it ends
  // the drill.
  answer(page, QStringLiteral("yes"));
  EXPECT_EQ(page.drill()->phase(), Phase::finished);
  EXPECT_FALSE(page.dictation()->dictating());
  EXPECT_EQ(page.dictation()->dictationHint(), "");
}

TEST_F(PlayerDictationTest, LeavingTheScreenWhileAnsweringLeavesNothingBehind) {
  auto& page = openWith(dictation());
  endClip();
  page.dictation()->setDictationText(QStringLiteral("I don't know"));
  page.dictation()->submitDictation();
  page.dictation()->submitDictation();  // a second Enter that goes on, started and not awaited
  // Destroys the page while the submits may still be under way; the spin then gives any leftover
  // work time to run.
  _page.reset();
  spin(50);
  EXPECT_EQ(score("s1")->attempts, 1);
}

TEST_F(PlayerDictationTest, TheScoresAreKeptOnThisDeviceAndGoWithTheirSentence) {
  openWith(dictation());
  endClip();
  answer(*_page, QStringLiteral("I don't know"));
  _page.reset();

  // The file list shows how far the file's dictation has come.
  EXPECT_EQ(FileListPageState::formatSubtitle(*_file, 3, nullptr, 1), "1:30 · 听写 1/3");
  _file->isProcessed = true;
  EXPECT_EQ(FileListPageState::formatSubtitle(*_file, 3, nullptr, 1), "1:30 · 3 个句子 · 听写 1/3");
  EXPECT_EQ(FileListPageState::formatSubtitle(*_file, 3, nullptr, 0), "1:30 · 3 个句子");
  // Ids without a record, including one that belongs to no sentence, add nothing to the count.
  EXPECT_EQ(storage().dictation().countScored({"s1", "s2", "s3", "gone"}), 1);

  // Scores are not synced records: nothing waits to be pushed for them.
  EXPECT_TRUE(storage().pendingChanges().marks(QStringLiteral("dictation_results")).empty());
  storage().deleteSentence(QStringLiteral("s1"));
  EXPECT_FALSE(score("s1"));
}

TEST(DictationRecords, ReadsOnlyWhatItWrote) {
  test::TempDir dir;
  BoxStore store;
  store.init(dir.path());
  Box& box = *store.openBox(QStringLiteral("dictation_results"));
  DictationRecords records(box);
  // A readable entry is a map with a positive whole number of attempts; each of these breaks that
  // in a different way.
  const std::vector<std::pair<const char*, Value>> unreadable = {
      {"text", Value(QStringLiteral("garbage"))},
      {"no attempts", Value(ValueMap{{Value("best"), Value(0.5)}})},
      {"zero attempts", Value(ValueMap{{Value("attempts"), Value(0)}, {Value("best"), Value(0.5)}})},
      {"attempts as text", Value(ValueMap{{Value("attempts"), Value("2")}})},
  };
  for (const auto& [key, value] : unreadable) {
    box.put(QString::fromLatin1(key), value);
    EXPECT_FALSE(records.get(QString::fromLatin1(key))) << key;
  }
  // An entry it cannot read starts over; a share out of range is kept in range.
  EXPECT_EQ(records.record(QStringLiteral("text"), 1.7), (DictationScore{1, 1.0}));
  // The second record raises the attempts to 2, and a share below 0 cannot lower the best of 1.0.
  EXPECT_EQ(records.record(QStringLiteral("text"), -1), (DictationScore{2, 1.0}));
  // The range is also kept on reading: a stored best of 9.0 comes back as 1.0.
  box.put(QStringLiteral("odd best"), Value(ValueMap{{Value("attempts"), Value(2)}, {Value("best"), Value(9.0)}}));
  EXPECT_EQ(records.get(QStringLiteral("odd best")), (DictationScore{2, 1.0}));
  // Removing an id that has no record must pass quietly.
  records.remove(QStringLiteral("never there"));
  store.close();
}

}  // namespace
}  // namespace sonavi
