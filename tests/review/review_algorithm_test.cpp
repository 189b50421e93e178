/*
 * Checks the scheduling rules as plain arithmetic on Word and Sentence objects, without any store.
 * Two tables drive the word and the sentence rule through the same kind of row, and further tests
 * cover a chain of ratings, odd numbers, the due filter and the form of log ids. The rules take
 * the current time from a FixedClock that merely has to exist while they run. Where a due time is
 * checked, the clock must therefore be created before the rule is called.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "services/review/review_algorithm.h"
#include "support/fixed_clock.h"

namespace sonavi {
namespace {

using test::FixedClock;

// One day in microseconds, the unit of DateTime::micros.
constexpr std::int64_t kDay = 86400LL * 1000000;
// The odd 123 ms and 456 µs make the exact comparisons fail if a rule ever cuts the time down to
// seconds or milliseconds.
const DateTime kNow = DateTime::utc(2024, 5, 6, 20, 0, 0, 123).addMicros(456);

// One row for either rule: the schedule before, the rating, and the schedule expected after it.
// The due time is not listed, because it follows from expectedInterval.
struct RuleCase {
  const char* name;
  std::int64_t interval;
  double ease;
  ReviewRating rating;
  std::int64_t expectedInterval;
  double expectedEase;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RuleCase. Failures then show the row's name instead of its raw bytes.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

// Every cell of the word rule, the clamps and the rounding.
const RuleCase kWordCases[] = {
    {"never rated, again", 0, 2.5, ReviewRating::again, 1, 2.5 - 0.2},
    {"never rated, hard", 0, 2.5, ReviewRating::hard, 1, 2.5 - 0.15},
    {"never rated, good", 0, 2.5, ReviewRating::good, 1, 2.5},
    {"never rated, easy", 0, 2.5, ReviewRating::easy, 4, 2.5 + 0.15},
    {"rated, again", 10, 2.5, ReviewRating::again, 1, 2.5 - 0.2},
    {"rated, hard", 10, 2.5, ReviewRating::hard, 12, 2.5 - 0.15},
    {"rated, good", 10, 2.5, ReviewRating::good, 25, 2.5},
    {"rated, easy", 10, 2.5, ReviewRating::easy, 33, 2.5 + 0.15},  // 32.5 rounds up
    {"hard keeps interval 1", 1, 2.5, ReviewRating::hard, 1, 2.5 - 0.15},
    {"good 2 x 1.3", 2, 1.3, ReviewRating::good, 3, 1.3},
    {"good rounds half away from zero", 5, 2.5, ReviewRating::good, 13, 2.5},
    {"good clamps to 36500", 30000, 2.5, ReviewRating::good, 36500, 2.5},
    {"easy clamps to 36500", 36500, 4.0, ReviewRating::easy, 36500, 4.0},
    {"hard clamps ease to 1.3", 3, 1.35, ReviewRating::hard, 4, 1.3},
    {"easy clamps ease to 4.0", 3, 3.9, ReviewRating::easy, 15, 4.0},  // 15.21
    {"again clamps ease to 1.3", 7, 1.4, ReviewRating::again, 1, 1.3},
    {"good leaves an out-of-range ease", 2, 5.0, ReviewRating::good, 10, 5.0},
    {"hard brings a stored ease into range", 2, 0.5, ReviewRating::hard, 2, 1.3},
    {"negative interval comes out as 1", -5, 2.5, ReviewRating::good, 1, 2.5},
    {"huge interval is clamped", std::numeric_limits<std::int64_t>::max() / 2, 2.5, ReviewRating::hard, 36500,
     2.35},
};

// Adds nothing to the base; it exists so that the word table gets a suite of its own, apart from
// the sentence table.
class WordRule : public ::testing::TestWithParam<RuleCase> {};

// For a word rated before, hard multiplies the interval by 1.2, good by the ease, and easy by the
// ease and 1.3; again goes back to 1. The result is rounded and then held between 1 and 36500. For
// example 10 with easy at 2.5 gives 32.5, so 33 days.
TEST_P(WordRule, MovesScheduleAndDueTime) {
  FixedClock clock(kNow);
  const RuleCase& c = GetParam();
  Word w;
  w.word = QStringLiteral("apple");
  w.interval = c.interval;
  w.easeFactor = c.ease;
  // Remembered because the rule must not touch this stamp; the code that records a rating sets it
  // when saving.
  const DateTime updatedBefore = w.updatedAt;
  ReviewAlgorithm::updateWordAfterReview(w, c.rating);
  EXPECT_EQ(w.interval, c.expectedInterval);
  EXPECT_DOUBLE_EQ(w.easeFactor, c.expectedEase);
  // Whole 24-hour periods from the instant of the rating, kept in UTC.
  EXPECT_EQ(w.nextReview.micros, kNow.micros + c.expectedInterval * kDay);
  EXPECT_TRUE(w.nextReview.isUtc);
  EXPECT_EQ(w.updatedAt, updatedBefore);  // the rule leaves the stamp to the caller
}

// TEST_P only defines the check; this line creates one test for each row of the table.
INSTANTIATE_TEST_SUITE_P(Table, WordRule, ::testing::ValuesIn(kWordCases));

// The sentence rule is the "rated" column for every interval, 0 included.
const RuleCase kSentenceCases[] = {
    {"interval 0, hard", 0, 2.5, ReviewRating::hard, 1, 2.5 - 0.15},
    {"interval 0, good", 0, 2.5, ReviewRating::good, 1, 2.5},
    {"interval 0, easy", 0, 2.5, ReviewRating::easy, 1, 2.5 + 0.15},
    {"interval 0, again", 0, 2.5, ReviewRating::again, 1, 2.3},
    {"first good from the pool", 1, 2.5, ReviewRating::good, 3, 2.5},
    {"first easy from the pool", 1, 2.5, ReviewRating::easy, 3, 2.65},
    {"first hard from the pool", 1, 2.5, ReviewRating::hard, 1, 2.35},
    {"rated, again", 40, 2.0, ReviewRating::again, 1, 1.8},
    {"rated, hard", 40, 2.0, ReviewRating::hard, 48, 1.85},
    {"rated, good", 40, 2.0, ReviewRating::good, 80, 2.0},
    {"rated, easy", 40, 2.0, ReviewRating::easy, 104, 2.15},
    {"clamps", 20000, 3.95, ReviewRating::easy, 36500, 4.0},
};

// Separate from WordRule because the two rules part ways at interval 0: easy gives a word 4 days
// but a sentence 1, since 0 times anything is lifted to the minimum.
class SentenceRule : public ::testing::TestWithParam<RuleCase> {};

// The sentence starts with neither a due time nor the pool flag. The rule has to fill in the first
// and leave the second alone; 40 x 2.0 x 1.3, for instance, puts it 104 days ahead.
TEST_P(SentenceRule, MovesScheduleAndDueTime) {
  FixedClock clock(kNow);
  const RuleCase& c = GetParam();
  Sentence s;
  s.id = QStringLiteral("s_1");
  s.interval = c.interval;
  s.easeFactor = c.ease;
  ReviewAlgorithm::updateSentenceAfterReview(s, c.rating);
  EXPECT_EQ(s.interval, c.expectedInterval);
  EXPECT_DOUBLE_EQ(s.easeFactor, c.expectedEase);
  ASSERT_TRUE(s.nextReview.has_value());
  EXPECT_EQ(s.nextReview->micros, kNow.micros + c.expectedInterval * kDay);
  EXPECT_FALSE(s.inReviewPool);  // the pool flag belongs to the recording, not the rule
}

INSTANTIATE_TEST_SUITE_P(Table, SentenceRule, ::testing::ValuesIn(kSentenceCases));

// Feeds the outcome of one rating into the next: the intervals run 1, 3, 8, 10, 31. Easy at the
// end multiplies by 2.35, the ease that hard left behind, and only then raises it to 2.5.
TEST(WordRuleSequence, WorkedSequenceFromANewWord) {
  FixedClock clock(kNow);
  auto w = ReviewAlgorithm::createNewWord(QStringLiteral("apple"), QStringLiteral("default"));
  struct Step {
    ReviewRating rating;
    std::int64_t interval;
    double ease;
  };
  const Step steps[] = {
      {ReviewRating::good, 1, 2.5},  {ReviewRating::good, 3, 2.5},  {ReviewRating::good, 8, 2.5},
      {ReviewRating::hard, 10, 2.35}, {ReviewRating::easy, 31, 2.5},
  };
  int n = 0;
  for (const Step& s : steps) {
    // Ratings come an hour apart, long before the word is due. The next due time has to count from
    // the moment of rating and not from the old due time.
    clock.advanceSeconds(3600);
    ReviewAlgorithm::updateWordAfterReview(*w, s.rating);
    SCOPED_TRACE(n++);
    EXPECT_EQ(w->interval, s.interval);
    EXPECT_DOUBLE_EQ(w->easeFactor, s.ease);
    EXPECT_EQ(w->nextReview.micros, clock.now().micros + s.interval * kDay);
  }
}

// The ease is not rounded to a number of decimals, so the result is the same double as the
// written-out subtraction. No fixed clock is needed, as no time is checked.
TEST(WordRuleArithmetic, EaseIsPlainDoubleArithmetic) {
  Word w;
  w.interval = 0;
  w.easeFactor = 2.5;
  ReviewAlgorithm::updateWordAfterReview(w, ReviewRating::hard);
  EXPECT_EQ(w.easeFactor, 2.5 - 0.15);
  EXPECT_EQ(w.easeFactor, 2.35);
}

TEST(WordRuleArithmetic, EasyUsesTheOldEaseInTheProduct) {
  // 10 x 2.35 x 1.3 = 30.55 -> 31; with the raised ease it would be 32.5 -> 33.
  Word w;
  w.interval = 10;
  w.easeFactor = 2.35;
  ReviewAlgorithm::updateWordAfterReview(w, ReviewRating::easy);
  EXPECT_EQ(w.interval, 31);
}

// Comparisons with NaN are false, and turning NaN or infinity into an integer is undefined in C++,
// so the clamp has to deal with them before the conversion. NaN falls to the lower bound, for the
// interval and the ease alike.
TEST(Clamps, NotANumberEaseStaysInRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Word w;
  w.interval = 5;
  w.easeFactor = nan;
  ReviewAlgorithm::updateWordAfterReview(w, ReviewRating::easy);
  EXPECT_EQ(w.interval, 1);
  EXPECT_EQ(w.easeFactor, 1.3);
  // Infinities go to the bound on their side, so a product that overflows still ends as a usable
  // interval.
  EXPECT_EQ(ReviewAlgorithm::clampInterval(std::numeric_limits<double>::infinity()), 36500);
  EXPECT_EQ(ReviewAlgorithm::clampInterval(-std::numeric_limits<double>::infinity()), 1);
  EXPECT_EQ(ReviewAlgorithm::clampInterval(1.4999), 1);
  EXPECT_EQ(ReviewAlgorithm::clampInterval(1.5), 2);
  EXPECT_EQ(ReviewAlgorithm::clampInterval(2.5), 3);  // not to even
}

// Interval 0 marks a word as never rated, which is what gives easy its 4 days. The word is not in
// a box yet; storing it is up to the caller.
TEST(CreateNewWord, IsDueAtOnceWithStarterSchedule) {
  FixedClock clock(kNow);
  auto w = ReviewAlgorithm::createNewWord(QStringLiteral("run"), QStringLiteral("group_1"));
  EXPECT_EQ(w->word, QStringLiteral("run"));
  EXPECT_EQ(w->groupId, QStringLiteral("group_1"));
  EXPECT_FALSE(w->meaning.has_value());
  EXPECT_EQ(w->interval, 0);
  EXPECT_EQ(w->easeFactor, 2.5);
  EXPECT_EQ(w->nextReview, kNow);
  EXPECT_EQ(w->updatedAt, kNow);
  EXPECT_FALSE(w->isDeleted);
  EXPECT_FALSE(w->isInBox());
  EXPECT_TRUE(ReviewAlgorithm::getDueWords({w}).empty());  // due strictly after its creation instant
  clock.advanceSeconds(1);
  EXPECT_EQ(ReviewAlgorithm::getDueWords({w}).size(), 1u);
}

// The filter compares strictly, skips deleted words and keeps the order it was given. It does not
// sort by how long a word has been overdue.
TEST(DueWords, StrictlyBeforeNowInInputOrder) {
  FixedClock clock(kNow);
  // Sets the text, due time and deleted flag and leaves the other fields at their defaults.
  auto make = [](const char* text, DateTime next, bool deleted = false) {
    auto w = std::make_shared<Word>();
    w->word = QString::fromLatin1(text);
    w->nextReview = next;
    w->isDeleted = deleted;
    return w;
  };
  auto exact = make("exact", kNow);
  auto late = make("late", kNow.addMicros(-1));
  auto future = make("future", kNow.addMicros(1));
  // Three days overdue but deleted, so the deleted flag outweighs the date.
  auto gone = make("gone", kNow.addDays(-3), true);
  auto early = make("early", kNow.addDays(-10));
  auto never = make("never", AppDateUtils::neverDue());
  auto due = ReviewAlgorithm::getDueWords({exact, late, future, gone, early, never});
  ASSERT_EQ(due.size(), 2u);
  EXPECT_EQ(due[0], late);
  // early has waited ten days and late one microsecond, yet late comes first because it stood
  // first in the input.
  EXPECT_EQ(due[1], early);

  clock.set(kNow.addMicros(1));  // one microsecond later the exact one is due
  due = ReviewAlgorithm::getDueWords({exact, late, future});
  ASSERT_EQ(due.size(), 2u);
  EXPECT_EQ(due[0], exact);
  EXPECT_EQ(due[1], late);
}

// A one-day interval means 24 hours, not "tomorrow". A word rated at 20:00 local time must not
// come up just after midnight.
TEST(DueWords, DueAtTheSameInstantTheNextDayNotAtMidnight) {
  const DateTime evening = DateTime::local(2024, 3, 1, 20, 0).toUtc();
  FixedClock clock(evening);
  auto w = ReviewAlgorithm::createNewWord(QStringLiteral("a"), QStringLiteral("default"));
  // Interval 1 with ease 1.3 takes the path of a word rated before and still ends at one day,
  // instead of leaning on the special case for new words.
  w->interval = 1;
  w->easeFactor = 1.3;  // good: round(1.3) = 1 day
  ReviewAlgorithm::updateWordAfterReview(*w, ReviewRating::good);
  ASSERT_EQ(w->interval, 1);
  clock.set(DateTime::local(2024, 3, 2, 0, 0, 1).toUtc());  // the next local day has begun
  EXPECT_TRUE(ReviewAlgorithm::getDueWords({w}).empty());
  // Exactly 24 hours later the due time equals now, which does not count as due; one more
  // microsecond does.
  clock.set(evening.addDays(1));
  EXPECT_TRUE(ReviewAlgorithm::getDueWords({w}).empty());
  clock.set(evening.addDays(1).addMicros(1));
  EXPECT_EQ(ReviewAlgorithm::getDueWords({w}).size(), 1u);
}

// The extra 999 µs do not change the number, so the time is cut down to milliseconds and not
// rounded. Two ratings of one item within the same millisecond would therefore share an id.
TEST(ReviewLogIds, WordAndSentenceForms) {
  const DateTime t = DateTime::fromMillis(1700000000000);
  EXPECT_EQ(ReviewLog::entryId(QStringLiteral("word"), t, QStringLiteral("apple")),
            QStringLiteral("wh_1700000000000_apple"));
  EXPECT_EQ(ReviewLog::entryId(QStringLiteral("sentence"), t.addMicros(999), QStringLiteral("s_17")),
            QStringLiteral("sh_1700000000000_s_17"));
}

}  // namespace
}  // namespace sonavi
