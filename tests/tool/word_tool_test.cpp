// sonavi-tool word add / rate / remove: each change read back from the boxes.
#include <gtest/gtest.h>

#include "data_tool_fixture.h"
#include "services/review/review_algorithm.h"
#include "store/box.h"

namespace sonavi {
namespace {

using test::outputLines;
using test::ToolRun;

// Drives the tool's word commands against words stored with a chosen schedule and reads the word,
// its log and sometimes the raw box file back. change() closes the boxes around each run, so
// whatever a test stores must be in place before the call and what it reads afterwards comes from
// the reopened boxes. Expected schedules come from ReviewAlgorithm itself, with one test that
// states the numbers outright. Where nothing may be stored, the bytes of words.box are compared.
class WordToolTest : public test::DataToolTest {
 protected:
  // Starts from a new word in the default group and overrides interval and ease before storing, so
  // all other fields are those of a word just added.
  std::shared_ptr<Word> storeWord(const QString& text, std::int64_t interval, double ease) {
    auto w = ReviewAlgorithm::createNewWord(text, QStringLiteral("default"));
    w->interval = interval;
    w->easeFactor = ease;
    storage().addWord(w);
    return w;
  }
  // The review log entries of one word, newest first.
  std::vector<std::shared_ptr<ReviewHistory>> logOf(const QString& word) {
    return storage().getReviewHistoryByItem(QStringLiteral("word"), word);
  }
};

TEST_F(WordToolTest, AddPutsTheWordInTheCurrentGroupDueAtOnce) {
  const DateTime before = AppDateUtils::now();
  ToolRun r = change({"word", "add", "apple"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(outputLines(r.out).size(), 1u) << r.out;
  const auto apple = storage().getWord("apple");
  ASSERT_TRUE(apple);
  EXPECT_EQ(apple->groupId, "default") << "no group chosen yet";
  EXPECT_EQ(apple->interval, 0);
  EXPECT_EQ(apple->easeFactor, 2.5);
  EXPECT_FALSE(apple->meaning.has_value());
  EXPECT_FALSE(apple->isDeleted);
  EXPECT_FALSE(apple->nextReview.isBefore(before)) << "stamped by this run, so the next push takes it";
  // Both fields must hold the same moment, so the word counts as changed exactly when it became
  // due.
  EXPECT_EQ(apple->updatedAt, apple->nextReview);
  EXPECT_EQ(ReviewAlgorithm::getDueWords(storage().getAllWords()).size(), 1u) << "due at once";

  // The group is saved before the next run because the tool reads it from the settings box in its
  // own process.
  auto settings = storage().getSettings();
  settings->currentGroupId = QStringLiteral("group_7");
  storage().saveSettings(settings);
  r = change({"word", "add", "Run", "--meaning", "跑；奔跑"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto run = storage().getWord("run");
  ASSERT_TRUE(run) << "a captured word is kept under its lower-case form";
  // Finding "run" but not "Run" shows that the key itself is lower-cased, and not that lookups
  // ignore case.
  EXPECT_FALSE(storage().getWord("Run"));
  EXPECT_EQ(run->groupId, "group_7");
  // An optional equals a plain value only when it holds one, so this also fails if the meaning was
  // not stored.
  EXPECT_EQ(run->meaning, QStringLiteral("跑；奔跑"));
}

TEST_F(WordToolTest, AddingAWordInThePoolChangesNothingButAWordRemovedBeforeStartsAgain) {
  // 12 and 2.2 differ from a new word's 0 and 2.5, so the last checks can tell a fresh start from
  // a revived schedule.
  storeWord("run", 12, 2.2);
  _hive->closeAll();
  const QByteArray words = test::readAll(_dir.file("words.box"));
  reopen();
  // The meaning is given to show that a refused add does not fill it in on the existing word
  // either.
  ToolRun r = change({"word", "add", "run", "--meaning", "x"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("\"run\" 已在单词本中"), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty());
  _hive->closeAll();
  // Comparing bytes also catches a rewrite of the same record, which reading the word back would
  // not reveal.
  EXPECT_EQ(test::readAll(_dir.file("words.box")), words);
  reopen();

  storage().removeWordFromReviewPool("run");
  r = change({"word", "add", "run"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto run = storage().getWord("run");
  EXPECT_FALSE(run->isDeleted);
  EXPECT_EQ(run->interval, 0) << "a new word, not the old schedule";
  EXPECT_EQ(run->easeFactor, 2.5);
}

// A rating moves the word as the review algorithm does and logs it with
// its before and after values, whatever the word's schedule was.
TEST_F(WordToolTest, RateMovesTheScheduleAndLogsAsTheReviewScreen) {
  // key is what the command line gets and rating is the same choice for the algorithm, so the two
  // must agree in each row: 2 is hard, 3 good, 4 easy.
  struct Case {
    const char* word;
    std::int64_t interval;
    double ease;
    const char* key;
    ReviewRating rating;
  };
  // The three storing ratings are each tried on a new word and on one with a schedule. Every row
  // has its own word, so exactly one log entry is expected for each; rating 1 has a separate test.
  const Case cases[] = {
      {"new-good", 0, 2.5, "3", ReviewRating::good},  {"new-easy", 0, 2.5, "4", ReviewRating::easy},
      {"new-hard", 0, 2.5, "2", ReviewRating::hard},  {"old-hard", 10, 2.2, "2", ReviewRating::hard},
      {"old-good", 10, 2.2, "3", ReviewRating::good}, {"old-easy", 10, 2.2, "4", ReviewRating::easy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    storeWord(c.word, c.interval, c.ease);
    // This is a copy by value, because updateWordAfterReview changes its argument in place and the
    // stored word must reach the tool unrated.
    Word expected = *storage().getWord(c.word);
    ReviewAlgorithm::updateWordAfterReview(expected, c.rating);
    const DateTime before = AppDateUtils::now();

    const ToolRun r = change({"word", "rate", c.word, c.key});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(outputLines(r.out).size(), 1u) << r.out;
    const auto word = storage().getWord(c.word);
    // Only interval and ease are compared with the expected word. Its nextReview was computed from
    // an earlier clock reading than the tool's, so that date is checked through ratedAt below.
    EXPECT_EQ(word->interval, expected.interval);
    EXPECT_EQ(word->easeFactor, expected.easeFactor);
    const auto log = logOf(c.word);
    ASSERT_EQ(log.size(), 1u);
    const ReviewHistory& entry = *log[0];
    // The id is rebuilt from the entry's own reviewedAt, as the test cannot know the exact moment
    // of the run.
    EXPECT_EQ(entry.id, ReviewLog::entryId("word", entry.reviewedAt, c.word));
    EXPECT_EQ(entry.rating, reviewRatingName(c.rating));
    EXPECT_EQ(entry.intervalBefore, c.interval);
    EXPECT_EQ(entry.intervalAfter, expected.interval);
    EXPECT_EQ(entry.easeFactorBefore, c.ease);
    EXPECT_EQ(entry.easeFactorAfter, expected.easeFactor);
    EXPECT_EQ(entry.groupId, "default");
    EXPECT_FALSE(entry.isDeleted);
    // Due `interval` days after the rating, which was given during this run.
    const DateTime ratedAt = word->nextReview.addMicros(-expected.interval * ReviewAlgorithm::kDayMicros);
    EXPECT_FALSE(ratedAt.isBefore(before));
    EXPECT_FALSE(entry.reviewedAt.isBefore(ratedAt));
    EXPECT_FALSE(word->updatedAt.isBefore(ratedAt)) << "stamped, so the next push takes it";
  }
}

// The table test takes its expectations from the algorithm, so it would follow a change there. The
// literal 1 and 2.5 here would not. The word is also added by one run and rated by another, so its
// state has to pass through the box.
TEST_F(WordToolTest, RateGoodOnANewWordGivesTheAlgorithmsFirstStep) {
  ASSERT_EQ(change({"word", "add", "jump"}).exitCode, 0);
  const ToolRun r = change({"word", "rate", "jump", "3"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto jump = storage().getWord("jump");
  EXPECT_EQ(jump->interval, 1);
  EXPECT_EQ(jump->easeFactor, 2.5);
  const auto log = logOf("jump");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]->rating, "good");
  EXPECT_EQ(log[0]->intervalBefore, 0);
  EXPECT_EQ(log[0]->intervalAfter, 1);
  EXPECT_TRUE(ReviewAlgorithm::getDueWords(storage().getAllWords()).empty()) << "not due again until tomorrow";
}

// "Again" on the review screen only brings the word back later in the
// same session: nothing is stored.
TEST_F(WordToolTest, RateAgainStoresNothing) {
  storeWord("run", 10, 2.2);
  _hive->closeAll();
  const QByteArray words = test::readAll(_dir.file("words.box"));
  reopen();
  // Rating 1 is accepted with exit code 0 and a line of output, unlike 0 or 5, which are refused
  // as wrong arguments.
  const ToolRun r = change({"word", "rate", "run", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(outputLines(r.out).size(), 1u) << r.out;
  EXPECT_TRUE(logOf("run").empty());
  _hive->closeAll();
  EXPECT_EQ(test::readAll(_dir.file("words.box")), words);
  reopen();
}

TEST_F(WordToolTest, RemoveTakesTheWordOutOfThePool) {
  storeWord("run", 10, 2.2);
  // "walk" is the control: it must be the one word left in the list after the removal.
  storeWord("walk", 3, 2.5);
  const DateTime before = AppDateUtils::now();
  const ToolRun r = change({"word", "remove", "run"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(outputLines(r.out).size(), 1u) << r.out;
  // getWord still returns the removed word with its flag set, while getAllWords leaves it out.
  const auto run = storage().getWord("run");
  EXPECT_TRUE(run->isDeleted);
  EXPECT_EQ(run->nextReview, AppDateUtils::neverDue());
  EXPECT_FALSE(run->updatedAt.isBefore(before)) << "stamped, so the next push takes the removal";
  const auto left = storage().getAllWords();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]->word, "walk");
  // The record still exists, so the tool has to look at isDeleted, and not just at whether the
  // word is found, to refuse these two calls.
  EXPECT_EQ(change({"word", "remove", "run"}).exitCode, 1) << "a removed word is not in the pool";
  EXPECT_EQ(change({"word", "rate", "run", "3"}).exitCode, 1);
}

}  // namespace
}  // namespace sonavi
