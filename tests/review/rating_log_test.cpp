/*
 * Rates words and sentences against a real store at a fixed time and checks two results of each
 * rating: the new schedule on the record and the entry in the review history. Words go through
 * WordProvider, which also announces the change, while sentences go through ReviewLog directly.
 * Tests advance the clock before rating so that the rating time differs from the creation time.
 * Several tests call reopen() and read the records again, which shows what was saved and not just
 * what is in memory.
 */
#include <gtest/gtest.h>

#include "providers/word_provider.h"
#include "services/review/review_algorithm.h"
#include "store/box.h"
#include "support/fixed_clock.h"
#include "support/store_fixture.h"

namespace sonavi {
namespace {

using test::FixedClock;

// One day in microseconds, the unit of DateTime::micros. The product is 86,400,000,000, which does
// not fit in 32 bits, hence the LL suffix.
constexpr std::int64_t kDay = 86400LL * 1000000;

class RatingLogTest : public test::StoreTest {
 protected:
  // The clock is set before any record is made, because creation times, due times and log ids are
  // all compared with it.
  void SetUp() override {
    StoreTest::SetUp();
    _clock = std::make_unique<FixedClock>(DateTime::fromMillis(1700000000000));
    _provider = std::make_unique<WordProvider>();
    // The connection has no context object, so it lasts as long as the provider. TearDown destroys
    // the provider before the fixture that the lambda captures.
    QObject::connect(_provider.get(), &WordProvider::changed, [this] { ++_notices; });
  }
  // Undoes SetUp in reverse, so the provider goes while the clock and the store are still there.
  void TearDown() override {
    _provider.reset();
    _clock.reset();
    StoreTest::TearDown();
  }

  // Returns the same instance that was handed to the store. Tests rely on this when they compare
  // pointers or watch a held word change.
  std::shared_ptr<Word> storeWord(const QString& text, const QString& group = QStringLiteral("default")) {
    auto w = ReviewAlgorithm::createNewWord(text, group);
    storage().addWord(w);
    return w;
  }
  // The sentence is read back after pooling, so the caller holds the stored record with its group
  // and first schedule. A pooled sentence starts at interval 1, whereas a new word starts at 0.
  std::shared_ptr<Sentence> storeSentence(const QString& id, const QString& group = QStringLiteral("default")) {
    auto s = std::make_shared<Sentence>();
    s->id = id;
    s->audioFileId = QStringLiteral("f1");
    s->englishText = QStringLiteral("Hello there.");
    storage().addSentences({s});
    storage().addSentenceToReviewPool(id, group);
    return storage().getSentenceById(id);
  }
  // Finds the log by its box name, a second way to the entries that storage().reviewHistory()
  // gives.
  std::shared_ptr<ReviewHistory> logEntry(const QString& id) {
    return box("review_history").get(id).as<ReviewHistory>();
  }

  std::unique_ptr<FixedClock> _clock;
  std::unique_ptr<WordProvider> _provider;
  // Counts the provider's changed signals. Sentence ratings made through ReviewLog do not pass
  // through the provider and leave it alone.
  int _notices = 0;
};

// Rating a new word easy takes the interval from 0 to 4 days and the ease from 2.5 to 2.65.
TEST_F(RatingLogTest, WordRatingMovesStoredWordAndLogsIt) {
  auto w = storeWord(QStringLiteral("apple"), QStringLiteral("group_5"));
  _clock->advanceSeconds(60);
  const DateTime at = _clock->now();
  auto entry = _provider->recordWordRating(w, ReviewRating::easy);
  ASSERT_TRUE(entry);
  EXPECT_EQ(_notices, 1);

  // The id joins a prefix, the rating time in milliseconds and the word. Here that is
  // 1700000000000 + 60000, giving wh_1700000060000_apple.
  const QString id = QStringLiteral("wh_%1_apple").arg(at.millis());
  auto stored = logEntry(id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->itemType, QStringLiteral("word"));
  EXPECT_EQ(stored->itemId, QStringLiteral("apple"));
  EXPECT_EQ(stored->rating, QStringLiteral("easy"));
  EXPECT_EQ(stored->reviewedAt, at);
  EXPECT_EQ(stored->intervalBefore, 0);
  EXPECT_EQ(stored->intervalAfter, 4);
  EXPECT_EQ(stored->easeFactorBefore, 2.5);
  // The ease after the rating is the result of floating point arithmetic, so it is compared with a
  // tolerance. The untouched 2.5 before it is compared exactly.
  EXPECT_DOUBLE_EQ(stored->easeFactorAfter, 2.65);
  EXPECT_EQ(stored->groupId, QStringLiteral("group_5"));
  EXPECT_FALSE(stored->isDeleted);

  // The caller's record is the stored one and was saved with a fresh stamp.
  EXPECT_EQ(w->interval, 4);
  EXPECT_EQ(w->updatedAt, at);
  EXPECT_EQ(w->nextReview.micros, at.micros + 4 * kDay);
  // From here on the values must come from what was saved, not from the instance in w.
  reopen();
  auto again = storage().getWord(QStringLiteral("apple"));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->interval, 4);
  EXPECT_DOUBLE_EQ(again->easeFactor, 2.65);
  EXPECT_EQ(again->nextReview.micros, at.micros + 4 * kDay);
  ASSERT_TRUE(storage().reviewHistory().get(id).as<ReviewHistory>());
}

// When a rating is recorded, again is a no-op: no entry is returned, no signal is sent, and
// schedule and stamp stay as they were.
TEST_F(RatingLogTest, AgainChangesNothingAndLogsNothing) {
  auto w = storeWord(QStringLiteral("apple"));
  auto s = storeSentence(QStringLiteral("s_1"));
  // These are copies of the records, not of the pointers. A second pointer would see the same
  // changes and the comparisons below could not fail.
  const auto wordBefore = *w;
  const auto sentenceBefore = *s;
  _clock->advanceSeconds(60);
  EXPECT_FALSE(_provider->recordWordRating(w, ReviewRating::again));
  EXPECT_FALSE(ReviewLog::recordSentenceRating(s, ReviewRating::again));
  EXPECT_EQ(_notices, 0);
  EXPECT_EQ(storage().reviewHistory().length(), 0u);
  EXPECT_EQ(w->interval, wordBefore.interval);
  EXPECT_EQ(w->easeFactor, wordBefore.easeFactor);
  EXPECT_EQ(w->nextReview, wordBefore.nextReview);
  EXPECT_EQ(w->updatedAt, wordBefore.updatedAt);
  EXPECT_EQ(s->interval, sentenceBefore.interval);
  EXPECT_EQ(s->nextReview, sentenceBefore.nextReview);
  EXPECT_EQ(s->updatedAt, sentenceBefore.updatedAt);
}

// Checks that each entry starts where the one before it ended.
TEST_F(RatingLogTest, SuccessiveWordRatingsChainBeforeAndAfter) {
  auto w = storeWord(QStringLiteral("run"));
  const ReviewRating ratings[] = {ReviewRating::good, ReviewRating::good, ReviewRating::good, ReviewRating::hard,
                                  ReviewRating::easy};
  std::vector<std::shared_ptr<ReviewHistory>> log;
  for (ReviewRating r : ratings) {
    // The step also keeps the log ids apart. They consist of the time and the word, so two ratings
    // of one word in the same millisecond would share an id and the length would fall short of 5.
    _clock->advanceSeconds(1);  // quick succession: one second apart
    log.push_back(_provider->recordWordRating(w, r));
  }
  ASSERT_EQ(storage().reviewHistory().length(), 5u);
  // Six values for five ratings: entry i runs from element i to element i + 1. The third good
  // gives 3 x 2.5 = 7.5, stored as 8. The last easy gives 10 x 2.35 x 1.3 = 30.55, stored as 31,
  // so the ease from before the rating is the one multiplied.
  const std::int64_t intervals[] = {0, 1, 3, 8, 10, 31};
  const double eases[] = {2.5, 2.5, 2.5, 2.5, 2.35, 2.5};
  for (std::size_t i = 0; i < log.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(log[i]->intervalBefore, intervals[i]);
    EXPECT_EQ(log[i]->intervalAfter, intervals[i + 1]);
    EXPECT_DOUBLE_EQ(log[i]->easeFactorBefore, eases[i]);
    EXPECT_DOUBLE_EQ(log[i]->easeFactorAfter, eases[i + 1]);
    if (i > 0) {
      EXPECT_EQ(log[i]->intervalBefore, log[i - 1]->intervalAfter);
      EXPECT_EQ(log[i]->easeFactorBefore, log[i - 1]->easeFactorAfter);
    }
  }
  EXPECT_EQ(_notices, 5);
}

// The first rating moves the sentence from 1 to 3 days. The second must start from that 3 although
// the store was reopened in between.
TEST_F(RatingLogTest, RatingsChainAcrossARestart) {
  auto s = storeSentence(QStringLiteral("s_9"), QStringLiteral("group_2"));
  _clock->advanceSeconds(10);
  auto first = ReviewLog::recordSentenceRating(s, ReviewRating::good);
  reopen();
  // The second rating uses a newly read record, so its values before the rating can only be the
  // saved ones.
  auto reread = storage().getSentenceById(QStringLiteral("s_9"));
  ASSERT_TRUE(reread);
  _clock->advanceSeconds(3 * 86400);
  auto second = ReviewLog::recordSentenceRating(reread, ReviewRating::easy);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->intervalBefore, 1);
  EXPECT_EQ(first->intervalAfter, 3);
  EXPECT_EQ(second->intervalBefore, 3);
  EXPECT_EQ(second->intervalAfter, 10);  // 3 x 2.5 x 1.3 = 9.75
  EXPECT_EQ(second->easeFactorBefore, first->easeFactorAfter);
  EXPECT_DOUBLE_EQ(second->easeFactorAfter, 2.65);
}

TEST_F(RatingLogTest, SentenceRatingPutsSentenceBackInThePoolAndLogsIt) {
  auto s = storeSentence(QStringLiteral("s_4"), QStringLiteral("group_7"));
  // Clearing the flag and saving it means that the true found after reopening must come from the
  // rating.
  s->inReviewPool = false;  // e.g. due through its nextReview only
  s->save();
  _clock->advanceSeconds(30);
  const DateTime at = _clock->now();
  auto entry = ReviewLog::recordSentenceRating(s, ReviewRating::good);
  ASSERT_TRUE(entry);
  // Sentences use their own prefix in the id, here sh_1700000030000_s_4.
  EXPECT_EQ(entry->id, QStringLiteral("sh_%1_s_4").arg(at.millis()));
  EXPECT_EQ(entry->itemType, QStringLiteral("sentence"));
  EXPECT_EQ(entry->itemId, QStringLiteral("s_4"));
  EXPECT_EQ(entry->rating, QStringLiteral("good"));
  EXPECT_EQ(entry->intervalBefore, 1);
  EXPECT_EQ(entry->intervalAfter, 3);
  EXPECT_EQ(entry->easeFactorBefore, 2.5);
  EXPECT_EQ(entry->easeFactorAfter, 2.5);
  EXPECT_EQ(entry->groupId, QStringLiteral("group_7"));
  EXPECT_EQ(entry->reviewedAt, at);

  reopen();
  auto stored = storage().getSentenceById(QStringLiteral("s_4"));
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->inReviewPool);
  EXPECT_EQ(stored->interval, 3);
  EXPECT_EQ(stored->updatedAt, at);
  // A sentence's nextReview is optional, unlike a word's, so it is checked before it is read.
  ASSERT_TRUE(stored->nextReview);
  EXPECT_EQ(stored->nextReview->micros, at.micros + 3 * kDay);
  auto log = storage().reviewHistory().get(entry->id).as<ReviewHistory>();
  ASSERT_TRUE(log);
  EXPECT_EQ(log->intervalAfter, 3);
}

// A log that cannot be written must not cost the user the rating. The call does not throw, still
// returns an entry, and the new schedule is kept.
TEST_F(RatingLogTest, FailedLogWriteLeavesTheNewScheduleInMemory) {
  auto s = storeSentence(QStringLiteral("s_2"));
  auto w = storeWord(QStringLiteral("cat"));
  storage().reviewHistory().close();  // every write to the log now fails
  _clock->advanceSeconds(5);
  std::shared_ptr<ReviewHistory> sentenceEntry, wordEntry;
  EXPECT_NO_THROW(sentenceEntry = ReviewLog::recordSentenceRating(s, ReviewRating::easy));
  EXPECT_NO_THROW(wordEntry = _provider->recordWordRating(w, ReviewRating::good));
  ASSERT_TRUE(sentenceEntry && wordEntry);
  // Easy from interval 1 gives 1 x 2.5 x 1.3 = 3.25, stored as 3. The new word below goes from 0
  // to 1 on good.
  EXPECT_EQ(s->interval, 3);
  EXPECT_EQ(w->interval, 1);
  // The schedules themselves were stored.
  EXPECT_EQ(storage().getSentenceById(QStringLiteral("s_2"))->interval, 3);
  EXPECT_EQ(storage().getWord(QStringLiteral("cat"))->interval, 1);
}

// An unknown word is neither created nor announced.
TEST_F(RatingLogTest, UpdateWordReviewOfMissingWordDoesNothing) {
  _provider->updateWordReview(QStringLiteral("ghost"), ReviewRating::good);
  EXPECT_EQ(_notices, 0);
  EXPECT_EQ(storage().words().length(), 0u);
}

// The update looks the word up by its text, yet must change the instance that the caller already
// holds.
TEST_F(RatingLogTest, UpdateWordReviewChangesTheInstanceTheCallerHolds) {
  auto held = storeWord(QStringLiteral("dog"));
  _clock->advanceSeconds(100);
  _provider->updateWordReview(QStringLiteral("dog"), ReviewRating::hard);
  EXPECT_EQ(held->interval, 1);
  EXPECT_DOUBLE_EQ(held->easeFactor, 2.35);
  EXPECT_EQ(held->updatedAt, _clock->now());
  EXPECT_EQ(_notices, 1);
  // The rule is total: again moves the schedule when asked directly.
  _provider->updateWordReview(QStringLiteral("dog"), ReviewRating::again);
  // 2.35 - 0.2 = 2.15. Through recordWordRating the same rating would have changed nothing.
  EXPECT_DOUBLE_EQ(held->easeFactor, 2.15);
  EXPECT_EQ(_notices, 2);
}

TEST_F(RatingLogTest, AllWordsAndDueWords) {
  auto a = storeWord(QStringLiteral("a"), QStringLiteral("g1"));
  auto b = storeWord(QStringLiteral("b"), QStringLiteral("g2"));
  auto c = storeWord(QStringLiteral("c"), QStringLiteral("g1"));
  // Out of the pool, c is missing from both lists below. The word d stays in the pool but is not
  // due for two days, so it is missing from the due list alone.
  storage().removeWordFromReviewPool(QStringLiteral("c"));
  auto d = storeWord(QStringLiteral("d"), QStringLiteral("g1"));
  d->nextReview = _clock->now().addDays(2);
  d->save();
  _clock->advanceSeconds(1);

  auto all = _provider->allWords();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], a);
  EXPECT_EQ(all[1], b);
  EXPECT_EQ(all[2], d);
  auto due = _provider->dueWords();
  ASSERT_EQ(due.size(), 2u);
  EXPECT_EQ(due[0], a);
  EXPECT_EQ(due[1], b);
}

// A sentence is due if its time has passed, whether it is pooled or not. One without a schedule is
// not due.
TEST_F(RatingLogTest, DueSentenceRules) {
  auto pooled = storeSentence(QStringLiteral("s_a"), QStringLiteral("g1"));
  auto other = storeSentence(QStringLiteral("s_b"), QStringLiteral("g2"));
  auto loose = std::make_shared<Sentence>();  // not in the pool, but scheduled in the past
  loose->id = QStringLiteral("s_c");
  loose->groupId = QStringLiteral("g1");
  loose->nextReview = _clock->now().addDays(-1);
  auto fresh = std::make_shared<Sentence>();  // never scheduled, not pooled
  fresh->id = QStringLiteral("s_d");
  fresh->groupId = QStringLiteral("g1");
  storage().addSentences({loose, fresh});
  auto removed = storeSentence(QStringLiteral("s_e"), QStringLiteral("g1"));
  storage().removeSentenceFromReviewPool(QStringLiteral("s_e"));

  // Just added: due as soon as time moves on.
  EXPECT_TRUE(storage().getDueSentences(QStringLiteral("g1")).size() == 1u);  // only the loose one
  // A newly pooled sentence is scheduled for the moment of pooling and counts as due once that
  // moment has passed, so one second is enough.
  _clock->advanceSeconds(1);
  auto due = storage().getDueSentences(QStringLiteral("g1"));
  ASSERT_EQ(due.size(), 2u);
  EXPECT_EQ(due[0]->id, QStringLiteral("s_a"));
  EXPECT_EQ(due[1]->id, QStringLiteral("s_c"));
  // Without a group the filter falls away and s_b joins s_a and s_c.
  EXPECT_EQ(storage().getDueSentences(std::nullopt).size(), 3u);

  // After good the pooled one waits three days.
  ReviewLog::recordSentenceRating(pooled, ReviewRating::good);
  EXPECT_EQ(pooled->interval, 3);
  EXPECT_EQ(pooled->easeFactor, 2.5);
  EXPECT_EQ(storage().getDueSentences(QStringLiteral("g1")).size(), 1u);
  // The extra second takes the clock past the due time. Exactly three days would only reach it.
  _clock->advanceSeconds(3 * 86400 + 1);
  EXPECT_EQ(storage().getDueSentences(QStringLiteral("g1")).size(), 2u);
  (void)other;
  (void)removed;
}

}  // namespace
}  // namespace sonavi
