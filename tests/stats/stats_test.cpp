/*
 * Checks the figures drawn from the review log, words, sentences and audio files: streaks, counts
 * per day, the seven-day forecast, the heat map, memory states, and the totals of folders, files
 * and groups. Tests write records at day offsets from the fixture's current local day, then ask
 * storage() directly or a StatsProvider, which adds a selected group and a heat map range. A
 * smaller library fixture mixes live, deleted and unpooled records, and its tests follow the
 * totals through ratings, deletions, reopening and reads on background threads. Those background
 * tests depend on order: reopen first, then start the preparation, then ask for figures.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "providers/stats_provider.h"
#include "services/storage/stats_index.h"
#include "services/review/review_algorithm.h"
#include "stats_fixture.h"

namespace sonavi {
namespace {

using test::StatsTest;
using Dist = StorageService::MemoryStateDistribution;
// The group id given where a test narrows a figure to one group; leaving the group out counts the
// records of all groups.
const QString kDefault = QStringLiteral("default");

// ---- days, streak ----

struct StreakCase {
  const char* name;
  std::vector<int> reviewDays;  // day offsets from today, one review each
  std::int64_t expected;
};

// A streak counts back from today, or from yesterday while today has no review, and stops at the
// first empty day. So {-1, -2, -3} gives 3, {0, -2, -3} gives 1 because yesterday is empty, and
// {-2, -3, -4} gives 0.
TEST_F(StatsTest, StreakCases) {
  const StreakCase cases[] = {
      {"empty", {}, 0},
      {"today only", {0}, 1},
      {"yesterday only", {-1}, 1},
      {"previous three days, none today", {-1, -2, -3}, 3},
      {"today and yesterday", {0, -1}, 2},
      {"gap before today", {0, -2, -3}, 1},
      {"nothing today or yesterday", {-2, -3, -4}, 0},
      {"a week including today", {0, -1, -2, -3, -4, -5, -6}, 7},
      {"future reviews do not count", {1, 2}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one storage, so the reviews of the previous case have to go first.
    storage().reviewHistory().deleteAll(storage().reviewHistory().keys());
    for (int d : c.reviewDays) log(at(d, 0, 0, 30));  // just after midnight
    EXPECT_EQ(storage().getStreak(), c.expected);
  }
}

// Group g1 has reviews today and yesterday, and two days back there is only g2, which ends its
// streak at 2. Without a group the days join up to 4; the fourth day counts through the g2 review,
// since the g1 review on it is deleted.
TEST_F(StatsTest, StreakCountsWordsAndSentencesAndHonoursGroupAndDeletion) {
  log(at(0, 9), QStringLiteral("g1"), QStringLiteral("word"));
  log(at(-1, 9), QStringLiteral("g1"), QStringLiteral("sentence"), QStringLiteral("s_1"));
  log(at(-2, 9), QStringLiteral("g2"));
  log(at(-3, 9), QStringLiteral("g1"), QStringLiteral("word"), QStringLiteral("x"), /*deleted=*/true);
  log(at(-3, 9), QStringLiteral("g2"));
  EXPECT_EQ(storage().getStreak(QStringLiteral("g1")), 2);
  EXPECT_EQ(storage().getStreak(QStringLiteral("g2")), 0);  // none today or yesterday
  EXPECT_EQ(storage().getStreak(), 4);
}

TEST_F(StatsTest, MinuteBeforeAndAfterMidnightAreTwoDays) {
  log(at(-1, 23, 59));
  log(at(0, 0, 1));
  EXPECT_EQ(storage().getReviewCountByDate(midnight(today().addDays(-1))), 1);
  EXPECT_EQ(storage().getReviewCountByDate(midnight(today())), 1);
  EXPECT_EQ(storage().getTodayReviewCount(), 1);
  // The exact instant of local midnight belongs to the new day.
  log(at(0, 0, 0, 0));
  // One microsecond before midnight is still yesterday, so a day includes its first instant and
  // excludes that of the next day. Each of the two days now holds two reviews.
  log(at(0, 0, 0, 0).addMicros(-1));
  EXPECT_EQ(storage().getTodayReviewCount(), 2);
  EXPECT_EQ(storage().getReviewCountByDate(midnight(today().addDays(-1))), 2);
  EXPECT_EQ(storage().getStreak(), 2);
}

TEST_F(StatsTest, ReviewCountByDateFiltersGroupAndDeleted) {
  log(at(0, 8), QStringLiteral("g1"));
  log(at(0, 9), QStringLiteral("g2"));
  log(at(0, 10), QStringLiteral("g1"), QStringLiteral("word"), QStringLiteral("x"), true);
  EXPECT_EQ(storage().getTodayReviewCount(), 2);
  EXPECT_EQ(storage().getTodayReviewCount(QStringLiteral("g1")), 1);
  EXPECT_EQ(storage().getTodayReviewCount(QStringLiteral("none")), 0);
  // A date given in UTC is taken by its year, month and day.
  const QDate d = today();
  // At 23:00 UTC it is already the next day in zones ahead of UTC, so converting the date to local
  // time first would give the wrong day there.
  EXPECT_EQ(storage().getReviewCountByDate(DateTime::utc(d.year(), d.month(), d.day(), 23)), 2);
}

// Where the zone has a day of 23 hours (clocks go forward), the streak still
// steps one calendar day at a time and a day counts only its own reviews.
TEST_F(StatsTest, DaylightSavingDayIsOneCalendarDay) {
  QDate shortDay;
  // Looks for the short day by the distance between two local midnights, so the test works in
  // whatever zone the machine uses. Without such a day in 2024 the test is skipped.
  for (QDate d(2024, 1, 1); d.year() == 2024; d = d.addDays(1)) {
    if (midnight(d.addDays(1)).micros - midnight(d).micros < 24LL * 3600 * 1000000) {
      shortDay = d;
      break;
    }
  }
  if (!shortDay.isValid()) GTEST_SKIP() << "this time zone has no short day";
  const QDate next = shortDay.addDays(1);
  // Today becomes the day after the short one, so offset -1 below is the short day and -2 the day
  // before it.
  setLocalNow(next.year(), next.month(), next.day(), 12);
  ASSERT_EQ(today(), shortDay.addDays(1));
  // Half past midnight is the critical time. A window of 24 hours from the start of a 23-hour day
  // would reach 01:00 of the next day and wrongly count this review for the short day.
  log(at(0, 0, 30));
  log(at(-1, 12));
  log(at(-2, 12));
  EXPECT_EQ(storage().getReviewCountByDate(midnight(shortDay)), 1);
  EXPECT_EQ(storage().getStreak(), 3);
  storage().reviewHistory().deleteAll(storage().reviewHistory().keys());
  log(at(0, 0, 30));
  // Going back 24 hours from today's midnight would land at 23:00 two days ago and jump over the
  // empty short day, giving a streak of 2 instead of 1.
  log(at(-2, 12));  // nothing on the short day itself
  EXPECT_EQ(storage().getStreak(), 1);
  auto heat = storage().getHeatmapData(3);
  ASSERT_EQ(heat.size(), 3u);
  // The entries run from the oldest day to today, so index 1 is the short day and has to be
  // present with 0.
  EXPECT_EQ(heat[0].count, 1);
  EXPECT_EQ(heat[1].count, 0);
  EXPECT_EQ(heat[2].count, 1);
}

// ---- forecast ----

TEST_F(StatsTest, ForecastCountsWhatFallsDueEachDayNotTheBacklog) {
  word(QStringLiteral("yesterday"), 3, at(-1, 22));
  word(QStringLiteral("earlier"), 3, at(0, 1));  // today, already due
  word(QStringLiteral("later"), 3, at(0, 23, 59));
  word(QStringLiteral("sixth"), 3, at(6, 23, 59, 59));
  word(QStringLiteral("seventh"), 3, at(7, 0));
  word(QStringLiteral("gone"), 3, at(1, 9), kDefault, true);
  word(QStringLiteral("other"), 3, at(1, 9), QStringLiteral("g2"));
  word(QStringLiteral("never"), 3, AppDateUtils::neverDue());
  sentence(QStringLiteral("s_1"), QStringLiteral("f"), true, 3, at(1, 0));
  sentence(QStringLiteral("s_2"), QStringLiteral("f"), false, 3, at(1, 0));  // not pooled
  sentence(QStringLiteral("s_3"), QStringLiteral("f"), true, 1);             // never scheduled

  auto p = storage().getReviewPrediction(kDefault);
  ASSERT_EQ(p.size(), 7u);
  // Today has "earlier" and "later", tomorrow only s_1, and the last day "sixth". The word from
  // yesterday is backlog, "seventh" falls just past the window, and the deleted, unpooled, never
  // due and unscheduled records do not count.
  const std::int64_t expected[] = {2, 1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(p[i].date, midnight(today().addDays(i)));
    EXPECT_FALSE(p[i].date.isUtc);
    EXPECT_EQ(p[i].count, expected[i]);
  }
  EXPECT_EQ(storage().getReviewPrediction()[1].count, 2);  // the other group joins
}

// Ten minutes before midnight and five minutes after it are the times when an error in stepping
// days would show. The window has to cross from April into May and from one year into the next.
TEST_F(StatsTest, ForecastRollsOverMonthEnd) {
  setLocalNow(2024, 4, 29, 23, 50);
  auto p = storage().getReviewPrediction();
  ASSERT_EQ(p.size(), 7u);
  const QDate days[] = {{2024, 4, 29}, {2024, 4, 30}, {2024, 5, 1}, {2024, 5, 2},
                        {2024, 5, 3},  {2024, 5, 4},  {2024, 5, 5}};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(p[i].date, midnight(days[i])) << i;
  setLocalNow(2024, 12, 31, 0, 5);
  p = storage().getReviewPrediction();
  EXPECT_EQ(p[1].date, midnight(QDate(2025, 1, 1)));
  EXPECT_EQ(p[6].date, midnight(QDate(2025, 1, 6)));
}

// ---- heat map ----

TEST_F(StatsTest, HeatmapRangesEndToday) {
  // Reviews are put on both edges of the two ranges: -89 and -90 around the 90-day range, -364 on
  // the first day of the 365-day one, and tomorrow beyond the end of both.
  log(at(0, 12));
  log(at(0, 13));
  log(at(-89, 0, 0, 1));
  log(at(-90, 23, 59, 59));  // one day before the three-month range
  log(at(-364, 12));
  log(at(1, 0, 0, 1));  // tomorrow: outside
  log(at(0, 9), QStringLiteral("g1"), QStringLiteral("word"), QStringLiteral("w"), true);

  auto three = storage().getHeatmapData(90);
  ASSERT_EQ(three.size(), 90u);
  EXPECT_EQ(three.front().date, midnight(today().addDays(-89)));
  EXPECT_EQ(three.back().date, midnight(today()));
  EXPECT_EQ(three.back().count, 2);
  EXPECT_EQ(three.front().count, 1);
  // The sum leaves out the first day, which is checked above. What remains has to be today's 2
  // reviews, so nothing from day -90 or from tomorrow has slipped in.
  std::int64_t sum = 0;
  for (std::size_t i = 1; i < three.size(); ++i) {
    EXPECT_EQ(three[i].date, midnight(today().addDays(static_cast<int>(i) - 89)));
    sum += three[i].count;
  }
  EXPECT_EQ(sum, 2);

  auto year = storage().getHeatmapData(365);
  ASSERT_EQ(year.size(), 365u);
  EXPECT_EQ(year.front().count, 1);
  // Index 364 is today, so index 365 - 91 = 274 is 90 days ago, the day that the shorter range
  // leaves out.
  EXPECT_EQ(year[365 - 91].count, 1);
  EXPECT_TRUE(storage().getHeatmapData(0).empty());
  // The only review of g1 today is the deleted one, so its count is 0.
  EXPECT_EQ(storage().getHeatmapData(365, QStringLiteral("g1"))[364].count, 0);
}

// ---- memory states, overview ----

TEST_F(StatsTest, MemoryStateThresholds) {
  const DateTime t = AppDateUtils::now();
  word(QStringLiteral("a"), 0, t);
  word(QStringLiteral("b"), 1, t);
  word(QStringLiteral("c"), 2, t);
  word(QStringLiteral("d"), 21, t);
  word(QStringLiteral("e"), 22, t);
  word(QStringLiteral("f"), -1, t);  // no state
  word(QStringLiteral("g"), 50, t, kDefault, true);
  word(QStringLiteral("h"), 50, t, QStringLiteral("g2"));
  sentence(QStringLiteral("s_1"), QStringLiteral("f"), false, 30);  // not pooled: new
  sentence(QStringLiteral("s_2"), QStringLiteral("f"), true, 0);    // pooled with 0: no state
  sentence(QStringLiteral("s_3"), QStringLiteral("f"), true, 1);
  sentence(QStringLiteral("s_4"), QStringLiteral("f"), true, 21);
  sentence(QStringLiteral("s_5"), QStringLiteral("f"), true, 22);
  sentence(QStringLiteral("s_6"), QStringLiteral("f"), true, 22, std::nullopt, kDefault, true);

  // In the default group, "a" and "b" fill the first two figures, "c" and "d" the third and "e"
  // the fourth. The deleted word is left out, and the g2 word with interval 50 joins the fourth
  // figure only when no group is given.
  EXPECT_EQ(storage().getMemoryStateDistribution(QStringLiteral("word"), kDefault), (Dist{1, 1, 2, 1}));
  EXPECT_EQ(storage().getMemoryStateDistribution(QStringLiteral("word")), (Dist{1, 1, 2, 2}));
  // An unpooled sentence goes into the first figure whatever its interval, here 30. A pooled one
  // is placed by its interval, and with 0 it has no place.
  EXPECT_EQ(storage().getMemoryStateDistribution(QStringLiteral("sentence"), kDefault), (Dist{1, 1, 1, 1}));
  // An item type other than "word" is handled as sentences, so an unknown name gives the same
  // result as above.
  EXPECT_EQ(storage().getMemoryStateDistribution(QStringLiteral("anything")), (Dist{1, 1, 1, 1}));

  StatsProvider provider;
  provider.setSelectedGroupId(kDefault);
  const auto o = provider.getTodayOverview();
  // The total is the sum of the four figures, 1 + 1 + 2 + 1, so the word without a state is not in
  // it. One of the five has an interval above 21, which gives the rate 1/5.
  EXPECT_EQ(o.totalWords, 5);
  EXPECT_EQ(o.totalSentences, 3);  // the sentence outside the pool is not counted
  EXPECT_DOUBLE_EQ(o.wordMatureRate, 1.0 / 5);
  EXPECT_DOUBLE_EQ(o.sentenceMatureRate, 1.0 / 3);
  const auto m = provider.getMemoryDistribution();
  EXPECT_EQ(m.word, (Dist{1, 1, 2, 1}));
  EXPECT_EQ(m.sentence, (Dist{1, 1, 1, 1}));
}

// Asking for an unknown folder, file or group gives zeroed figures instead of an error, and the
// heat map keeps its full length of empty days.
TEST_F(StatsTest, EmptyBoxesGiveZeros) {
  StatsProvider provider;
  EXPECT_EQ(provider.getTodayOverview(), StatsProvider::TodayOverview{});
  EXPECT_EQ(provider.getMemoryDistribution(), StatsProvider::MemoryDistribution{});
  for (const auto& d : provider.getReviewPrediction()) EXPECT_EQ(d.count, 0);
  EXPECT_EQ(provider.getHeatmapData().size(), 90u);
  EXPECT_EQ(storage().getFolderStats(QStringLiteral("x")), StorageService::FolderStats{});
  EXPECT_EQ(storage().getAudioFileStats(QStringLiteral("x")), StorageService::AudioFileStats{});
  // With no sentences there is nothing to divide by, and the rate has to come out as 0.0 and not
  // as NaN, which would not compare equal.
  EXPECT_EQ(storage().getAudioFileStats(QStringLiteral("x")).masteryRate, 0.0);
  EXPECT_EQ(storage().getGroupStats(kDefault), StorageService::GroupStats{});
  EXPECT_TRUE(storage().getReviewHistoryByItem(QStringLiteral("word"), QStringLiteral("a")).empty());
}

TEST_F(StatsTest, TodayOverviewFigures) {
  const DateTime now = AppDateUtils::now();
  // An item is due only when its time lies before now: one microsecond earlier counts, while
  // "notyet", set to exactly now, does not.
  word(QStringLiteral("due"), 1, now.addMicros(-1));
  word(QStringLiteral("notyet"), 30, now);
  sentence(QStringLiteral("s_1"), QStringLiteral("f"), true, 1);  // pooled, never scheduled: due
  sentence(QStringLiteral("s_2"), QStringLiteral("f"), false, 1, now.addDays(-2));  // due by its date
  sentence(QStringLiteral("s_3"), QStringLiteral("f"), true, 5, now.addDays(1));
  log(at(0, 0, 10));
  log(at(-1, 22));
  StatsProvider provider;
  const auto o = provider.getTodayOverview();
  EXPECT_EQ(o.todayReviewCount, 1);
  // The three are the word "due", s_1, which is pooled without a date, and s_2, whose past date
  // makes it due although it is outside the pool.
  EXPECT_EQ(o.dueCount, 3);
  EXPECT_EQ(o.totalWords, 2);
  // Only the pooled s_1 and s_3 count here, so s_2 can be due without being part of the total.
  EXPECT_EQ(o.totalSentences, 2);
  EXPECT_DOUBLE_EQ(o.wordMatureRate, 0.5);
  EXPECT_DOUBLE_EQ(o.sentenceMatureRate, 0.0);
  EXPECT_EQ(o.streak, 2);
  EXPECT_EQ(storage().getDueCount(QStringLiteral("other")), 0);
}

// ---- folders, files, groups, item history ----

class LibraryStatsTest : public StatsTest {
 protected:
  // Folder A holds f1, f2 and the deleted f3; folder B holds f4. The number after the folder is
  // the sort order, which puts f2 before f1. The sentences and log entries differ by one trait
  // each, such as deleted, unpooled or of another item type, so a wrong filter changes a total.
  void SetUp() override {
    StatsTest::SetUp();
    file(QStringLiteral("f1"), QStringLiteral("A"), 1);
    file(QStringLiteral("f2"), QStringLiteral("A"), 0);
    file(QStringLiteral("f3"), QStringLiteral("A"), 2, /*deleted=*/true);
    file(QStringLiteral("f4"), QStringLiteral("B"), 0);
    sentence(QStringLiteral("s_1"), QStringLiteral("f1"), true, 22);
    sentence(QStringLiteral("s_2"), QStringLiteral("f1"), true, 3);
    sentence(QStringLiteral("s_3"), QStringLiteral("f1"), false, 1);
    sentence(QStringLiteral("s_4"), QStringLiteral("f1"), true, 30, std::nullopt, kDefault, /*deleted=*/true);
    sentence(QStringLiteral("s_5"), QStringLiteral("f2"), false, 1);
    sentence(QStringLiteral("s_6"), QStringLiteral("f3"), true, 40);
    sentence(QStringLiteral("s_7"), QStringLiteral("f4"), true, 1, std::nullopt, QStringLiteral("g2"));
    const QString sen = QStringLiteral("sentence");
    log(at(-1, 9), kDefault, sen, QStringLiteral("s_1"));
    log(at(-2, 9), kDefault, sen, QStringLiteral("s_1"));
    log(at(-3, 9), kDefault, sen, QStringLiteral("s_3"));  // counted for the folder, not for the file
    log(at(-3, 9), kDefault, sen, QStringLiteral("s_4"));  // deleted sentence
    log(at(-3, 9), kDefault, sen, QStringLiteral("s_2"), /*deleted=*/true);
    log(at(-3, 9), kDefault, sen, QStringLiteral("s_6"));  // deleted file
    log(at(-3, 9), kDefault, QStringLiteral("word"), QStringLiteral("s_2"));  // a word review
    log(at(-4, 9), QStringLiteral("g2"), sen, QStringLiteral("s_7"));
  }
};

TEST_F(LibraryStatsTest, FolderStats) {
  // The figures are files, sentences, pooled sentences and reviews. A has f1 and f2, the sentences
  // s_1, s_2, s_3 and s_5, two of them pooled, and three reviews: two of s_1 and one of s_3.
  EXPECT_EQ(storage().getFolderStats(QStringLiteral("A")), (StorageService::FolderStats{2, 4, 2, 3}));
  // The sentence and the review here belong to group g2 and still count, since folder figures do
  // not look at groups.
  EXPECT_EQ(storage().getFolderStats(QStringLiteral("B")), (StorageService::FolderStats{1, 1, 1, 1}));
  EXPECT_EQ(storage().getFolderStats(QStringLiteral("C")), StorageService::FolderStats{});
}

TEST_F(LibraryStatsTest, AudioFileStats) {
  // f1 has three live sentences, and s_1 and s_2 are pooled. Only reviews of pooled sentences
  // count for a file, so the one of s_3 is missing and 2 remain. One of the two pooled sentences
  // has an interval above 21, hence 0.5.
  EXPECT_EQ(storage().getAudioFileStats(QStringLiteral("f1")), (StorageService::AudioFileStats{3, 2, 2, 0.5}));
  EXPECT_EQ(storage().getAudioFileStats(QStringLiteral("f2")), (StorageService::AudioFileStats{1, 0, 0, 0.0}));
  // A deleted file still has figures of its own sentences.
  EXPECT_EQ(storage().getAudioFileStats(QStringLiteral("f3")), (StorageService::AudioFileStats{1, 1, 1, 1.0}));

  StatsProvider provider;
  auto list = provider.getAudioFileStatsList(QStringLiteral("A"));
  ASSERT_EQ(list.size(), 2u);  // play order: sortOrder 0 then 1; the deleted file is left out
  EXPECT_EQ(list[0].fileName, QStringLiteral("f2.mp3"));
  EXPECT_EQ(list[0].stats, storage().getAudioFileStats(QStringLiteral("f2")));
  EXPECT_EQ(list[1].fileName, QStringLiteral("f1.mp3"));
  EXPECT_EQ(list[1].stats, storage().getAudioFileStats(QStringLiteral("f1")));
  EXPECT_EQ(provider.getFolderStats(QStringLiteral("B")), storage().getFolderStats(QStringLiteral("B")));
}

// Each step changes one thing and checks the totals again, so figures kept from an earlier read
// would show up as stale. The steps build on each other and can't be reordered without new
// numbers.
TEST_F(LibraryStatsTest, FiguresFollowEveryChange) {
  const QString A = QStringLiteral("A");
  const QString f1 = QStringLiteral("f1");
  ASSERT_EQ(storage().getFolderStats(A).reviewCount, 3);
  // A rating of a sentence outside the pool adds a review and pools it.
  auto s3 = storage().getSentenceById(QStringLiteral("s_3"));
  ReviewLog::recordSentenceRating(s3, ReviewRating::good);
  EXPECT_EQ(storage().getFolderStats(A), (StorageService::FolderStats{2, 4, 3, 4}));
  // The file's reviews go from 2 to 4, not 3: the new rating counts, and so does the older review
  // of s_3 now that the sentence is pooled. The rate falls to 1/3 as the pool grows to three.
  EXPECT_EQ(storage().getAudioFileStats(f1), (StorageService::AudioFileStats{3, 3, 4, 1.0 / 3}));

  // The interval changes without a new review: the mastery rate follows.
  auto s2 = storage().getSentenceById(QStringLiteral("s_2"));
  // An interval of 25 is above 21, so two of the three pooled sentences are now mastered.
  s2->interval = 25;
  s2->save();
  EXPECT_DOUBLE_EQ(storage().getAudioFileStats(f1).masteryRate, 2.0 / 3);

  storage().deleteAudioFile(QStringLiteral("f2"));
  // The deleted file takes its one sentence, s_5, with it. That sentence had no reviews and was
  // not pooled, so the last two figures stay.
  EXPECT_EQ(storage().getFolderStats(A), (StorageService::FolderStats{1, 3, 3, 4}));
  storage().removeSentenceFromReviewPool(QStringLiteral("s_1"));
  // s_1 leaves the sentence count as well as the pool, and its two reviews go with it, so 3, 3 and
  // 4 become 2, 2 and 2.
  EXPECT_EQ(storage().getFolderStats(A), (StorageService::FolderStats{1, 2, 2, 2}));

  reopen();
  // Figures built anew from the files must equal those that were kept up to date through the
  // changes.
  EXPECT_EQ(storage().getFolderStats(A), (StorageService::FolderStats{1, 2, 2, 2}));
  storage().reviewHistory().deleteAll(storage().reviewHistory().keys());
  EXPECT_EQ(storage().getFolderStats(A).reviewCount, 0);
}

// The log's reviews per day and per sentence are read separately, each when
// first asked for: whichever was asked before a rating, both follow it.
TEST_F(LibraryStatsTest, DayAndFileFiguresFollowARatingWhicheverWasAskedBefore) {
  const QString f1 = QStringLiteral("f1");
  struct Case {
    const char* name;
    bool daysBefore;
    bool filesBefore;
    bool background;  // the first figures are read on their own threads, as at start
  };
  const Case cases[] = {{"neither", false, false, false},   {"days only", true, false, false},
                        {"files only", false, true, false}, {"both", true, true, false},
                        {"background", false, false, true}, {"background, then days and files", true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case with figures that have not been read yet, so that the flags alone decide
    // what is loaded before the rating.
    reopen();
    if (c.background) storage().prepareFiguresInBackground();
    // The expected values also prove that the set-up is clean: a rating left over from the
    // previous case would make today's count 1.
    if (c.daysBefore) ASSERT_EQ(storage().getTodayReviewCount(), 0);
    if (c.filesBefore) ASSERT_EQ(storage().getAudioFileStats(f1).reviewCount, 2);
    auto s2 = storage().getSentenceById(QStringLiteral("s_2"));
    ReviewLog::recordSentenceRating(s2, ReviewRating::good);
    EXPECT_EQ(storage().getTodayReviewCount(), 1);
    // Today's rating joins the four days before it, of which the oldest has only a review of group
    // g2.
    EXPECT_EQ(storage().getStreak(), 5);
    const StorageService::AudioFileStats after = storage().getAudioFileStats(f1);
    EXPECT_EQ(after.reviewCount, 3);
    EXPECT_EQ(after.reviewedCount, 2);
    EXPECT_EQ(storage().getFolderStats(QStringLiteral("A")).reviewCount, 4);
    // The rating's entry goes again for the next case.
    std::vector<QString> today;
    // The rating's log entry is found by its time, at or after today's midnight, because its key
    // is made by the code under test. The keys are collected first, so the box is not changed
    // while its objects are being walked.
    for (const auto& h : storage().reviewHistory().objects<ReviewHistory>()) {
      if (h->reviewedAt.micros >= at(0, 0).micros) today.push_back(h->key());
    }
    ASSERT_EQ(today.size(), 1u);
    storage().reviewHistory().deleteAll(today);
  }
}

// The first screen's figures (today, the streak, the due counts) are read
// at start beside the window; the log's reviews per sentence, which only the
// statistics tab's file figures need, come after them on the log's thread
// and must not hold the first screen back (at 3 million log entries that
// pass took seconds of the start).
TEST_F(LibraryStatsTest, FirstScreenFiguresDoNotWaitForTheLogsReviewsPerSentence) {
  // The expected figures are taken first without the hook and without background reading, and
  // serve as the reference for the held run.
  reopen();
  const std::int64_t today = storage().getTodayReviewCount();
  const std::int64_t streak = storage().getStreak();
  const std::int64_t dueWords = storage().getDueWordCount();
  const std::int64_t dueSentences = storage().getDueSentenceCount();
  const auto fileStats = storage().getAudioFileStats(QStringLiteral("f1"));
  const auto folderStats = storage().getFolderStats(QStringLiteral("A"));

  // Both flags are shared with the log's thread and therefore atomic. The hook sets holding when
  // the pass begins to wait, and the test sets released to let it go on.
  std::atomic<bool> holding{false}, released{false};
  StatsIndex::holdSentenceReviewsForTest = [&] {
    holding = true;
    // The wait ends after 10 seconds even without a release, so a first screen that does depend on
    // this pass fails the test instead of hanging it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!released && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    holding = false;
  };
  // The hook is a static member and refers to the local flags, so it must not outlive this test.
  // The destructor clears it on an early exit too, and runs before the flags go, since it is
  // declared after them.
  struct Unhook {
    ~Unhook() { StatsIndex::holdSentenceReviewsForTest = nullptr; }
  } unhook;
  // The hook has to be in place before this, or the preparation could get past the per-sentence
  // pass without being held.
  reopen();
  storage().prepareFiguresInBackground();
  EXPECT_EQ(storage().getTodayReviewCount(), today);
  EXPECT_EQ(storage().getStreak(), streak);
  EXPECT_EQ(storage().getDueWordCount(), dueWords);
  EXPECT_EQ(storage().getDueSentenceCount(), dueSentences);
  // All of them answered while the per-sentence pass was still held.
  EXPECT_TRUE(holding);
  // This has to come before the file figures are asked for, because they need the pass that is
  // being held.
  released = true;
  EXPECT_EQ(storage().getAudioFileStats(QStringLiteral("f1")), fileStats);
  EXPECT_EQ(storage().getFolderStats(QStringLiteral("A")), folderStats);
  // The file figures have been answered, so the pass has to have left the hook by now.
  EXPECT_FALSE(holding);
  // Guards against a comparison of empty figures, which would be equal without any review having
  // been read.
  EXPECT_GT(fileStats.reviewCount, 0);
}

// The boxes close (a new data folder, the app quitting) while their figures
// are still being read on other threads: the close waits for the read.
TEST_F(LibraryStatsTest, BoxesCloseWhileTheirFiguresAreReadInTheBackground) {
  std::vector<std::pair<QString, Value>> entries;
  // The large number of entries makes the background read long enough to be still running when the
  // boxes close.
  for (int i = 0; i < 30000; ++i) {
    auto h = std::make_shared<ReviewHistory>();
    h->id = QStringLiteral("sh_bulk_%1").arg(i);
    h->itemType = QStringLiteral("sentence");
    h->itemId = QStringLiteral("s_2");
    h->rating = QStringLiteral("good");
    // Spreads the entries over days -10 to -309, which keeps them inside the 365-day heat map and
    // away from the most recent days.
    h->reviewedAt = at(-10 - i % 300, 9);
    h->groupId = i % 2 ? kDefault : QStringLiteral("g2");
    entries.emplace_back(h->id, Value(h));
  }
  storage().reviewHistory().putAll(std::move(entries));
  reopen();
  // The reference figures are taken from reopened boxes with no background read in progress.
  const std::int64_t due = storage().getDueSentenceCount();
  const auto heat = storage().getHeatmapData(365);
  const auto fileStats = storage().getAudioFileStats(QStringLiteral("f1"));
  // Each round closes the boxes right after the previous round has started its background read, so
  // the close repeatedly meets a read under way.
  for (int round = 0; round < 5; ++round) {
    reopen();
    storage().prepareFiguresInBackground();
  }
  reopen();
  storage().prepareFiguresInBackground();
  EXPECT_EQ(storage().getHeatmapData(365), heat);
  EXPECT_EQ(storage().getDueSentenceCount(), due);
  EXPECT_EQ(storage().getAudioFileStats(QStringLiteral("f1")), fileStats);
  // The 30,000 new reviews of the pooled s_2 join the two of s_1. The group does not matter for a
  // file, and the older entry of s_2 is deleted.
  EXPECT_EQ(fileStats.reviewCount, 30002);
}

TEST_F(LibraryStatsTest, GroupStatsCountPooledAndUnpooled) {
  word(QStringLiteral("w1"), 0, AppDateUtils::now());
  word(QStringLiteral("w2"), 0, AppDateUtils::now(), QStringLiteral("g2"));
  word(QStringLiteral("w3"), 0, AppDateUtils::now(), kDefault, true);
  // The figures are words and sentences. The five are s_1, s_2, s_3, s_5 and s_6: unpooled
  // sentences count, and so does s_6, whose file is deleted, while the deleted s_4 does not.
  EXPECT_EQ(storage().getGroupStats(kDefault), (StorageService::GroupStats{1, 5}));
  EXPECT_EQ(storage().getGroupStats(QStringLiteral("g2")), (StorageService::GroupStats{1, 1}));
}

TEST_F(LibraryStatsTest, ReviewHistoryByItemNewestFirst) {
  auto h = storage().getReviewHistoryByItem(QStringLiteral("sentence"), QStringLiteral("s_1"));
  ASSERT_EQ(h.size(), 2u);
  EXPECT_TRUE(h[0]->reviewedAt.isAfter(h[1]->reviewedAt));
  EXPECT_EQ(h[0]->reviewedAt, at(-1, 9));
  // Deleted records and other item types are left out.
  EXPECT_TRUE(storage().getReviewHistoryByItem(QStringLiteral("sentence"), QStringLiteral("s_2")).empty());
  // The set-up logs a word review under the id s_2, so the item type has to be matched along with
  // the id.
  EXPECT_EQ(storage().getReviewHistoryByItem(QStringLiteral("word"), QStringLiteral("s_2")).size(), 1u);
  // The stored instances themselves.
  EXPECT_EQ(h[0].get(), storage().reviewHistory().get(h[0]->id).as<ReviewHistory>().get());
}

// ---- provider state ----

TEST_F(StatsTest, ProviderNotifiesOnlyOnRealChanges) {
  StatsProvider provider;
  int notices = 0;
  QObject::connect(&provider, &StatsProvider::changed, [&] { ++notices; });
  EXPECT_FALSE(provider.selectedGroupId());
  provider.setSelectedGroupId(std::nullopt);
  EXPECT_EQ(notices, 0);
  provider.setSelectedGroupId(QStringLiteral("g1"));
  EXPECT_EQ(notices, 1);
  provider.setSelectedGroupId(QStringLiteral("g1"));
  EXPECT_EQ(notices, 1);
  provider.setSelectedGroupId(QStringLiteral("g2"));
  provider.setSelectedGroupId(std::nullopt);
  EXPECT_EQ(notices, 3);

  EXPECT_FALSE(provider.isFullYearRange());
  EXPECT_EQ(provider.getHeatmapData().size(), 90u);
  provider.toggleHeatmapRange();
  EXPECT_EQ(notices, 4);
  EXPECT_EQ(provider.getHeatmapData().size(), 365u);
  provider.toggleHeatmapRange();
  EXPECT_EQ(provider.getHeatmapData().size(), 90u);
  EXPECT_EQ(notices, 5);
}

TEST_F(StatsTest, ProviderFiguresFollowTheSelectedGroup) {
  log(at(0, 9), QStringLiteral("g1"));
  log(at(-1, 9), QStringLiteral("g2"));
  word(QStringLiteral("a"), 22, at(2, 9), QStringLiteral("g1"));
  word(QStringLiteral("b"), 1, at(3, 9), QStringLiteral("g2"));
  StatsProvider provider;
  // With no group selected, today's review of g1 and yesterday's of g2 form one streak of 2.
  EXPECT_EQ(provider.getTodayOverview().streak, 2);
  provider.setSelectedGroupId(QStringLiteral("g2"));
  auto o = provider.getTodayOverview();
  // The g2 streak is 1 although it has no review today, because counting may start from yesterday.
  EXPECT_EQ(o.streak, 1);
  EXPECT_EQ(o.todayReviewCount, 0);
  EXPECT_EQ(o.totalWords, 1);
  EXPECT_EQ(o.wordMatureRate, 0.0);
  // Index 3 is the due day of "b". Index 2 is that of "a", which belongs to g1 and must not
  // appear.
  EXPECT_EQ(provider.getReviewPrediction()[3].count, 1);
  EXPECT_EQ(provider.getReviewPrediction()[2].count, 0);
  // With 90 days ending today, index 89 is today and 88 yesterday, the day of the only g2 review.
  EXPECT_EQ(provider.getHeatmapData()[88].count, 1);
  EXPECT_EQ(provider.getHeatmapData()[89].count, 0);
}

}  // namespace
}  // namespace sonavi
