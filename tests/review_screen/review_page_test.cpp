// The review tab's state: queues, the again list, ratings, keys, removal,
// home counts per group and the intervals under the rating pills.
#include <QStringList>

#include "review_screen_fixture.h"

namespace sonavi::test {
namespace {

// Adds two shortcuts to the review screen fixture. Ratings use the pill numbers: 1 again, 2 hard,
// 3 good, 4 easy.
class ReviewPageTest : public ReviewScreenTest {
 protected:
  // The answer has to be shown first, because rate does nothing while it is hidden.
  void answerAndRate(int key) {
    _state->showAnswer();
    _state->rate(key);
  }
  // Gives an empty string when there is no current word, so a comparison fails cleanly instead of
  // reading through null.
  QString currentWordText() {
    const auto w = _state->currentWord();
    return w ? w->word : QString();
  }
};

// Follows apple and banana through a review: apple again, banana good, then apple once more from
// the again list, good. The review ends only when both the queue and that list are used up.
TEST_F(ReviewPageTest, AWordRatedAgainComesBackAfterTheQueueAndTheReviewEndsWithThirtyXp) {
  addWord("apple");
  addWord("banana");
  _state->startWordReview();
  ASSERT_EQ(currentWordText(), "apple");
  EXPECT_EQ(_state->progressText(), "第 1 个 / 共 2 个");

  // Again moves on to banana and hides the answer. Apple waits in the again list while its stored
  // schedule stays untouched.
  answerAndRate(1);
  EXPECT_TRUE(_state->shakePending());
  EXPECT_FALSE(_state->answerShown());
  EXPECT_EQ(currentWordText(), "banana");
  EXPECT_EQ(_state->progressText(), "第 2 个 / 共 2 个");
  EXPECT_EQ(historyCount(), 0);  // "again" is never logged
  EXPECT_EQ(storage().getWord("apple")->interval, 0);

  answerAndRate(3);
  EXPECT_EQ(currentWordText(), "apple");
  // Back on apple the counter starts over at 1 and still shows the original total of 2.
  EXPECT_EQ(_state->progressText(), "第 1 个 / 共 2 个");
  answerAndRate(3);

  EXPECT_TRUE(_state->finished());
  EXPECT_EQ(_state->masteredCount(), 2);
  // Three ratings were given, again included, but two words were mastered; the celebration shows
  // both numbers.
  EXPECT_EQ(_state->wordReviewCount(), 3);
  EXPECT_EQ(_state->xp(), 30);
  const QVariantMap c = _state->celebration();
  EXPECT_EQ(c.value("title").toString(), "单词复习完成！");
  EXPECT_EQ(c.value("xpText").toString(), "+30 XP");
  const QVariantList stats = c.value("stats").toList();
  ASSERT_EQ(stats.size(), 2);
  EXPECT_EQ(stats[0].toMap().value("label").toString(), "掌握单词");
  EXPECT_EQ(stats[0].toMap().value("value").toString(), "2 个");
  EXPECT_EQ(stats[1].toMap().value("label").toString(), "总复习次数");
  EXPECT_EQ(stats[1].toMap().value("value").toString(), "3 次");
  EXPECT_EQ(historyCount(), 2);
  // Good on a never-rated word gives 1 day. The earlier again left no trace, neither here nor in
  // the log, which holds just the two good ratings.
  EXPECT_EQ(storage().getWord("apple")->interval, 1);

  _state->backToHome();
  EXPECT_EQ(_state->mode(), ReviewPageState::Home);
  // Both words are now due a day ahead, so the count on the home view has been taken afresh.
  EXPECT_EQ(_state->dueWordCount(), 0);
}

// Sentences use their own title and XP and are logged under their own id prefix.
TEST_F(ReviewPageTest, ThreeSentencesRatedGoodGiveFortyFiveXpAndThreeLogRecords) {
  addAudioFile("file-1");
  addSentence("s1", 0, 1500);
  addSentence("s2", 2000, 3500);
  addSentence("s3", 4000, 5500);
  _state->startSentenceReview();
  for (int i = 0; i < 3; ++i) answerAndRate(3);
  EXPECT_TRUE(_state->finished());
  EXPECT_EQ(_state->xp(), 45);
  EXPECT_EQ(_state->celebration().value("title").toString(), "句子复习完成！");
  EXPECT_EQ(historyCount(), 3);
  for (const QString& key : box("review_history").keys()) EXPECT_TRUE(key.startsWith("sh_")) << key.toStdString();
  const auto s1 = storage().getSentenceById("s1");
  // Pooling set the interval to 1, and 1 x 2.5 = 2.5 rounds up to 3.
  EXPECT_EQ(s1->interval, 3);
  EXPECT_TRUE(s1->inReviewPool);
}

// Neither way of rating may work before the answer is visible, or a card could be scheduled
// without having been looked at.
TEST_F(ReviewPageTest, RatingKeysDoNothingWhileTheAnswerIsHidden) {
  addWord("apple");
  _state->startWordReview();
  for (int key : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4}) {
    EXPECT_FALSE(_state->handleKey(key));
    // Qt numbers the digit keys in sequence, so subtracting Key_0 gives the ratings 1 to 4.
    _state->rate(key - Qt::Key_0);  // the buttons are not there either
  }
  EXPECT_EQ(currentWordText(), "apple");
  EXPECT_EQ(_state->wordReviewCount(), 0);
  EXPECT_EQ(historyCount(), 0);
}

// Space must not be able to rate, however often it is pressed. This word has no linked sentences,
// so after the answer is shown there is nothing for Space to play either.
TEST_F(ReviewPageTest, SpaceShowsTheAnswerButNeverRates) {
  addWord("apple");
  addWord("banana");
  _state->startWordReview();
  EXPECT_TRUE(_state->handleKey(Qt::Key_Space));
  EXPECT_TRUE(_state->answerShown());
  for (int i = 0; i < 3; ++i) _state->handleKey(Qt::Key_Space);
  EXPECT_TRUE(_state->answerShown());
  EXPECT_EQ(currentWordText(), "apple");
  EXPECT_EQ(_state->wordReviewCount(), 0);

  EXPECT_TRUE(_state->handleKey(Qt::Key_3));
  EXPECT_EQ(currentWordText(), "banana");
  EXPECT_EQ(historyCount(), 1);
}

// The second argument of handleKey marks an automatic repeat. Repeats return true, so they are
// consumed, but they have no effect.
TEST_F(ReviewPageTest, HeldKeysActOnlyOnTheirFirstPress) {
  addWord("apple");
  addWord("banana");
  _state->startWordReview();
  // Holding Space: the first press shows the answer, the repeats do nothing.
  EXPECT_TRUE(_state->handleKey(Qt::Key_Space));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(_state->handleKey(Qt::Key_Space, true));
  EXPECT_TRUE(_state->answerShown());
  // Holding 3 rates one card, not the ones behind it.
  EXPECT_TRUE(_state->handleKey(Qt::Key_3));
  // Shows banana's answer on purpose. With it hidden, the repeats of 3 would be ignored anyway and
  // would prove nothing about held keys.
  EXPECT_TRUE(_state->handleKey(Qt::Key_Space));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(_state->handleKey(Qt::Key_3, true));
  EXPECT_EQ(currentWordText(), "banana");
  EXPECT_EQ(historyCount(), 1);
}

// Returning false leaves the key to others, and Space or Enter does not start a review from here.
TEST_F(ReviewPageTest, KeysOnTheHomeViewDoNothing) {
  addWord("apple");
  for (int key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_1}) EXPECT_FALSE(_state->handleKey(key));
  EXPECT_EQ(_state->mode(), ReviewPageState::Home);
}

// The answer stays hidden while a lookup is running. The lookup ends in a 404, so the flag has to
// clear on failure as well, or Space would stay blocked.
TEST_F(ReviewPageTest, SpaceIsIgnoredWhileAMeaningIsFetched) {
  addWord("apple");
  _server->on("GET", "/api/ecdict/query", Answer{404, "{}", "application/json", 400});
  _state->startWordReview();
  _state->fetchMeaning();
  ASSERT_TRUE(_state->fetchingMeaning());
  _state->handleKey(Qt::Key_Space);
  EXPECT_FALSE(_state->answerShown());
  ASSERT_TRUE(spinUntil([&] { return !_state->fetchingMeaning(); }, 10000));
  _state->handleKey(Qt::Key_Space);
  EXPECT_TRUE(_state->answerShown());
}

// With the only word removed and the again list empty, nothing is left to show, so the review
// finishes as it would after a last rating.
TEST_F(ReviewPageTest, RemovingTheLastItemWithNoAgainListEndsTheReview) {
  addWord("apple");
  _state->startWordReview();
  // The reply has to be queued before the flow runs, because the flow asks the host for it.
  _host.confirmAnswers.push_back(true);
  await(_state->removeCurrentFlow());
  ASSERT_EQ(_host.confirms.size(), 1u);
  EXPECT_EQ(_host.confirms[0].title, "移出复习池");
  EXPECT_EQ(_host.confirms[0].message, "确定要将这个单词移出复习池吗？\n\n\"apple\"");
  EXPECT_EQ(_host.confirms[0].confirmText, "移出");
  EXPECT_TRUE(_host.confirms[0].isDestructive);
  EXPECT_TRUE(_state->finished());
  // A removal counts as neither a mastered word nor a review.
  EXPECT_EQ(_state->masteredCount(), 0);
  EXPECT_EQ(_state->wordReviewCount(), 0);
  // Removal marks the record as deleted and keeps it in storage.
  EXPECT_TRUE(storage().getWord("apple")->isDeleted);
}

// Removing an item pulls the later ones forward, so the index has to stay where it is. Moving it
// on as after a rating would skip cherry.
TEST_F(ReviewPageTest, RemovalKeepsTheIndexSoTheNextItemBecomesCurrent) {
  addWord("apple");
  addWord("banana");
  addWord("cherry");
  _state->startWordReview();
  answerAndRate(1);  // apple to the again list
  ASSERT_EQ(currentWordText(), "banana");
  // Banana's answer is open at the time of removal; cherry must nevertheless begin with its answer
  // hidden.
  _state->showAnswer();
  _host.confirmAnswers.push_back(true);
  await(_state->removeCurrentFlow());
  EXPECT_EQ(currentWordText(), "cherry");
  EXPECT_FALSE(_state->answerShown());
  // The total stays at 3, the number of words at the start, although banana has left the queue.
  EXPECT_EQ(_state->progressText(), "第 2 个 / 共 3 个");
  // Removing the queue's last item hands over to the again list.
  _host.confirmAnswers.push_back(true);
  // With cherry gone the index lies past the end of the queue, so the review turns to the again
  // list instead of finishing.
  await(_state->removeCurrentFlow());
  EXPECT_EQ(currentWordText(), "apple");
  EXPECT_FALSE(_state->finished());
}

// Refusing the dialog leaves the sentence both in storage and on screen, so the same item can be
// removed by the second attempt.
TEST_F(ReviewPageTest, ACancelledRemovalChangesNothing) {
  addAudioFile("file-1");
  addSentence("s1", 0, 1500);
  _state->startSentenceReview();
  _host.confirmAnswers.push_back(false);
  await(_state->removeCurrentFlow());
  EXPECT_EQ(_host.confirms.at(0).message, "确定要将这个句子移出复习池吗？\n\n\"Sentence s1\"");
  EXPECT_FALSE(storage().getSentenceById("s1")->isDeleted);
  ASSERT_TRUE(_state->currentSentence());
  _host.confirmAnswers.push_back(true);
  await(_state->removeCurrentFlow());
  EXPECT_TRUE(storage().getSentenceById("s1")->isDeleted);
  EXPECT_TRUE(_state->finished());
}

// Counts, title and queue belong to the chosen group. First the default group sees just apple,
// then group_fr shows its two words and one sentence.
TEST_F(ReviewPageTest, HomeCountsAndReviewsFollowTheCurrentGroup) {
  addWord("apple");
  addWord("bonjour", "group_fr");
  addWord("merci", "group_fr");
  addAudioFile("file-1");
  addSentence("s1", 0, 1500, "group_fr");
  _state->rebuild();
  EXPECT_EQ(_state->dueWordCount(), 1);
  EXPECT_EQ(_state->dueSentenceCount(), 0);
  EXPECT_EQ(_state->title(), "复习 · 默认分组");

  auto fr = std::make_shared<Group>();
  fr->id = "group_fr";
  fr->name = "法语";
  storage().addGroup(fr);
  // Selecting a group stores the id in the settings and refreshes title and counts at once,
  // without a separate rebuild call.
  _state->onGroupSelected("group_fr");
  EXPECT_EQ(storage().getSettings()->currentGroupId, QString("group_fr"));
  EXPECT_EQ(_state->title(), "复习 · 法语");
  EXPECT_EQ(_state->dueWordCount(), 2);
  EXPECT_EQ(_state->dueSentenceCount(), 1);
  _state->startWordReview();
  EXPECT_EQ(_state->progressText(), "第 1 个 / 共 2 个");
  EXPECT_EQ(currentWordText(), "bonjour");
}

// Title, counts and the queue agree: a kept group id whose group is gone
// means "default".
TEST_F(ReviewPageTest, AKeptGroupIdWithoutARecordShowsAndReviewsTheDefaultGroup) {
  addWord("apple");
  addWord("pear");
  // This word carries the missing group's id. It must not appear, so the count is 2 and not 1 or
  // 3.
  addWord("gone", "group_gone");
  setCurrentGroup("group_gone");
  _state->rebuild();
  EXPECT_EQ(_state->title(), "复习 · 默认分组");
  EXPECT_EQ(_state->dueWordCount(), 2);
  _state->startWordReview();
  EXPECT_EQ(currentWordText(), "apple");
}

// The intervals under the pills come from the rule's own table.
struct IntervalCase {
  std::int64_t interval;
  double ease;
  QStringList expected;  // 困难, 良好, 简单
};

// The texts shown must match what a rating would do, yet asking for them must not change the word.
// Row 2 at 1.3, for example, gives 2.4, 2.6 and 3.38, shown as 2, 3 and 3 days.
TEST_F(ReviewPageTest, IntervalsUnderThePillsFollowTheRuleAndLeaveTheCardAlone) {
  const std::vector<IntervalCase> cases = {
      {0, 2.5, {"1天", "1天", "4天"}},        // never rated
      {1, 2.5, {"1天", "3天", "3天"}},        // round(1.2), round(2.5), round(3.25)
      {5, 2.5, {"6天", "13天", "16天"}},      // the round half of 12.5
      {10, 2.35, {"12天", "24天", "31天"}},   // round(30.55)
      {2, 1.3, {"2天", "3天", "3天"}},
      {30000, 2.5, {"36000天", "36500天", "36500天"}},  // clamped
  };
  for (const auto& c : cases) {
    // The interval doubles as the word's name and is used below to find the case again, so no two
    // rows may share an interval.
    const QString text = QStringLiteral("w%1").arg(c.interval);
    addWord(text, "default", c.interval, c.ease);
  }
  _state->startWordReview();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto word = _state->currentWord();
    ASSERT_TRUE(word);
    // Looks the case up by name, so the test does not depend on the order in which the queue
    // presents the words. The result is read unchecked, which holds as long as each queued word
    // comes from the table.
    const auto& c = *std::find_if(cases.begin(), cases.end(),
                                  [&](const IntervalCase& k) { return QStringLiteral("w%1").arg(k.interval) == word->word; });
    const QStringList texts = _state->ratingIntervals();
    ASSERT_EQ(texts.size(), 4);
    // mid(1) skips the text for again, which the table does not list.
    EXPECT_EQ(texts.mid(1), c.expected) << word->word.toStdString();
    EXPECT_EQ(word->interval, c.interval);
    EXPECT_EQ(word->easeFactor, c.ease);
    // Again moves to the next word without changing a schedule, and each word comes up once before
    // the again list has its turn.
    answerAndRate(1);
  }
}

// Interval 1 at ease 2.5 gives 1.2, 2.5 and 3.25, so 1, 3 and 3 days. The rule for a never-rated
// word would show 4 days for easy.
TEST_F(ReviewPageTest, ASentenceInThePoolShowsItsIntervalsFromTheSentenceRule) {
  addAudioFile("file-1");
  addSentence("s1", 0, 1500);
  _state->startSentenceReview();
  EXPECT_EQ(_state->ratingIntervals().mid(1), (QStringList{"1天", "3天", "3天"}));
}

// Five links are set up and two survive: s3 is deleted, s_missing has no record and the last link
// belongs to another word.
TEST_F(ReviewPageTest, TheAnswerLoadsTheWordsLinkedSentencesSkippingMissingAndDeletedOnes) {
  addWord("run");
  addAudioFile("file-1");
  addSentence("s1", 0, 1500);
  addSentence("s2", 2000, 3500);
  addSentence("s3", 4000, 5500);
  storage().removeSentenceFromReviewPool("s3");
  link("s1", "run");
  link("s2", "run");
  link("s3", "run");
  link("s_missing", "run");
  link("s1", "walk");
  _state->startWordReview();
  // The linked sentences are loaded when the answer is shown, not when the word comes up.
  EXPECT_TRUE(_state->relatedSentences().isEmpty());
  _state->showAnswer();
  const QVariantList related = _state->relatedSentences();
  ASSERT_EQ(related.size(), 2);
  EXPECT_EQ(_state->relatedCounterText(), "1 / 2");
  // Pages count from 0 while the counter shown to the user counts from 1.
  _state->setRelatedPage(1);
  EXPECT_EQ(_state->relatedCounterText(), "2 / 2");

  // Space plays the sentence on the current page.
  _state->handleKey(Qt::Key_Space);
  ASSERT_TRUE(spinUntil([&] { return !_player->clips.empty(); }, 5000));
  // The clip starts at 2000, the start of s2, which proves that the page and not the first
  // sentence decides what is played.
  EXPECT_EQ(_player->clips.back().startMs, 2000);
}

TEST_F(ReviewPageTest, AShownWordGetsItsMeaningFromTheDictionary) {
  // Registered before the review starts, because showing a word triggers the lookup by itself.
  _server->on("GET", "/api/ecdict/query",
              Answer{200, R"({"word":"run","phonetic":"rʌn","translation":"v. 跑\\nn. 跑步","collins":4})"});
  addWord("run");
  _state->startWordReview();
  ASSERT_TRUE(spinUntil([&] { return _state->currentWordCard().value("hasEntry").toBool(); }, 10000));
  const QVariantMap card = _state->currentWordCard().value("card").toMap();
  EXPECT_EQ(card.value("translation").toString(), "v. 跑\nn. 跑步");
  // The fetched entry is also saved with the word, so it counts as having a meaning from then on.
  EXPECT_TRUE(WordProvider::hasMeaning(storage().getWord("run")->meaning));
}

// A stored object with a string word is enough to count as an entry, even with no translation in
// it. Neither the start of the review nor an explicit request may ask the server.
TEST_F(ReviewPageTest, AWordWithAStoredEntryIsNotLookedUpAgain) {
  auto word = addWord("run");
  word->meaning = QStringLiteral(R"({"word":"run"})");
  word->save();
  _state->startWordReview();
  await(_state->fetchWordMeaningFlow());
  // Lets the event loop run a little, so that a request sent late would still be counted.
  spin(100);
  EXPECT_EQ(_server->count("/api/ecdict/query"), 0);
  EXPECT_TRUE(_state->currentWordCard().value("hasEntry").toBool());
}

TEST_F(ReviewPageTest, SpaceWithTheTranslationShownDoesNothingInASentenceReview) {
  addAudioFile("file-1");
  addSentence("s1", 0, 1500);
  _state->startSentenceReview();
  // Starting a sentence review plays the first sentence on its own. Waiting for that clip here
  // keeps it from being mistaken later for one played by Space.
  ASSERT_TRUE(spinUntil([&] { return _player->clips.size() == 1; }, 5000));
  _state->handleKey(Qt::Key_Space);
  ASSERT_TRUE(_state->answerShown());
  _state->handleKey(Qt::Key_Space);
  spin(50);
  EXPECT_TRUE(_state->answerShown());
  // Still the one clip from the start: with the answer open, Space neither replays the sentence
  // nor rates it.
  EXPECT_EQ(_player->clips.size(), 1u);
  EXPECT_EQ(historyCount(), 0);
}

// No dictionary answer is set up in this test. The failed lookup must clear the flag and leave the
// meaning unset, so nothing half-finished is stored.
TEST_F(ReviewPageTest, AFailedFetchLeavesTheWordWithoutMeaningAndClearsTheFlag) {
  addWord("zzz");
  _state->startWordReview();
  await(_state->fetchWordMeaningFlow());
  EXPECT_FALSE(_state->fetchingMeaning());
  EXPECT_FALSE(_state->currentWordCard().value("hasEntry").toBool());
  EXPECT_FALSE(storage().getWord("zzz")->meaning.has_value());
}

// Valid JSON alone is not an entry. An object without word, a string, an array, a number and a
// numeric word must all be replaced by a real lookup.
TEST_F(ReviewPageTest, AMeaningThatIsJsonButNoEntryIsFetchedOnRequest) {
  _server->on("GET", "/api/ecdict/query", Answer{200, R"({"word":"run","translation":"v. 跑"})"});
  const char* meanings[] = {R"({"definition":"to move fast"})", R"("跑")", "[1, 2]", "42", R"({"word": 7})"};
  int queries = 0;
  for (const char* meaning : meanings) {
    SCOPED_TRACE(meaning);
    auto word = addWord("run");
    word->meaning = QString::fromUtf8(meaning);
    word->save();
    EXPECT_FALSE(WordProvider::hasMeaning(word->meaning));
    _state->startWordReview();
    // Gives the automatic lookup time to run first. The explicit call afterwards may then find the
    // entry already there.
    spin(50);  // a lookup the review started on its own
    await(_state->fetchWordMeaningFlow());
    ASSERT_TRUE(spinUntil([&] { return _state->currentWordCard().value("hasEntry").toBool(); }, 10000));
    // Asks for more requests than before, not exactly one more, since both the automatic and the
    // explicit lookup may have reached the server in a round.
    EXPECT_GT(_server->count("/api/ecdict/query"), queries);
    queries = _server->count("/api/ecdict/query");
    EXPECT_EQ(_state->currentWordCard().value("card").toMap().value("translation").toString(), "v. 跑");
  }
}

// Text that is not JSON, or JSON that breaks off, shows as a word without an entry. The card can
// still be rated, so a damaged meaning does not block the review.
TEST_F(ReviewPageTest, PlainTextOrDamagedMeaningsCountAsNoEntry) {
  auto plain = addWord("plain");
  plain->meaning = QStringLiteral("苹果");
  plain->save();
  auto broken = addWord("broken");
  broken->meaning = QStringLiteral(R"({"word":"broken",)");
  broken->save();
  _state->startWordReview();
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(_state->currentWordCard().value("hasEntry").toBool());
    answerAndRate(3);
  }
}

// Word audio uses players of its own. Enter works before the answer is shown and does not reveal
// it.
TEST_F(ReviewPageTest, EnterPlaysThePronunciationBeforeTheAnswerOnItsOwnPlayer) {
  addWord("apple");
  QDir().mkpath(_dir.file("word"));
  // Puts a file at the path where the pronunciation is looked for, so playing does not depend on
  // the dictionary server.
  writeAll(EcdictService::pronunciationPath("apple"), "MP3");
  _state->startWordReview();  // plays the first word at once
  ASSERT_TRUE(spinUntil([&] { return _ttsPlayers.size() == 1; }, 5000));
  _state->handleKey(Qt::Key_Return);
  // Enter adds a second player beside the one from the start of the review, so the checks below
  // have to look at the last one.
  ASSERT_TRUE(spinUntil([&] { return _ttsPlayers.size() == 2; }, 5000));
  EXPECT_FALSE(_state->answerShown());
  EXPECT_EQ(_player->loads, 0);  // the shared player is left alone
  ASSERT_TRUE(spinUntil([&] { return _state->currentWordCard().value("ttsPlaying").toBool(); }, 5000));
  FakeAudioPlayer* tts = _ttsPlayers.back();
  EXPECT_EQ(tts->loaded.at(0).filePath, EcdictService::pronunciationPath("apple"));
  EXPECT_EQ(tts->playCalls, 1);
  // Reports the end of playback by hand, since the fake player plays nothing; the card has to drop
  // its playing mark in response.
  tts->emitState(false, ProcessingState::completed);
  EXPECT_FALSE(_state->currentWordCard().value("ttsPlaying").toBool());
}

}  // namespace
}  // namespace sonavi::test
