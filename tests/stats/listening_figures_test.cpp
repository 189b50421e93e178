// Listening time per local day: the records, the week from Monday, the
// heat map's minutes, the texts, and that the figures never enter a sync.
#include <gtest/gtest.h>

#include "providers/stats_provider.h"
#include "services/storage/listening_records.h"
#include "services/storage/pending_changes.h"
#include "stats_fixture.h"

namespace sonavi::test {
namespace {

class ListeningFiguresTest : public StatsTest {
 protected:
  ListeningRecords& listening() { return storage().listening(); }
};

// Amounts for one day add up, and zero or negative ones are ignored: 90,000 + 30,000 gives
// 120,000, where counting the -5,000 would give 115,000. The figures are read after reopening, so
// they come from the files.
TEST_F(ListeningFiguresTest, DaysAddUpAndSurviveARestart) {
  const QDate d = today();
  listening().add(d, 90'000);
  listening().add(d, 30'000);
  listening().add(d, 0);
  listening().add(d, -5'000);
  listening().add(d.addDays(-1), 60'000);
  reopen();
  EXPECT_EQ(storage().listening().millisOn(d), 120'000);
  EXPECT_EQ(storage().listening().millisOn(d.addDays(-1)), 60'000);
  EXPECT_EQ(storage().listening().millisOn(d.addDays(-2)), 0);
  // The list runs from the oldest day to the given one and includes days without listening, so
  // index 0 is two days back with 0.
  const auto days = storage().listening().lastDays(d, 3);
  ASSERT_EQ(days.size(), 3u);
  EXPECT_EQ(days[0], (ListeningRecords::Day{d.addDays(-2), 0}));
  EXPECT_EQ(days[2], (ListeningRecords::Day{d, 120'000}));
  EXPECT_TRUE(storage().pendingChanges().marks(QStringLiteral("listening_days")).empty()) << "never synced";
}

TEST_F(ListeningFiguresTest, TheWeekStartsOnMondayAndTheHeatMapCountsWholeMinutes) {
  struct Case {
    QDate now;
    std::int64_t week;
  };
  // 2024-05-13 is a Monday; the last Sunday's listening is last week's.
  listening().add(QDate(2024, 5, 12), 600'000);
  listening().add(QDate(2024, 5, 13), 120'000);
  listening().add(QDate(2024, 5, 15), 59'000);
  // The week runs from Monday up to the current day, so 13 May gives 120,000 although the 15th is
  // already recorded. From the 15th to Sunday the 19th it is 120,000 + 59,000 = 179,000, and
  // Monday the 20th starts again at 0.
  const std::vector<Case> cases = {
      {QDate(2024, 5, 12), 600'000}, {QDate(2024, 5, 13), 120'000}, {QDate(2024, 5, 15), 179'000},
      {QDate(2024, 5, 19), 179'000}, {QDate(2024, 5, 20), 0}};
  StatsProvider stats;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now.toString(Qt::ISODate).toStdString());
    // The last minute of the day must still belong to that day and its week.
    setLocalNow(c.now.year(), c.now.month(), c.now.day(), 23, 59);
    EXPECT_EQ(stats.getListeningOverview().weekMillis, c.week);
  }
  setLocalNow(2024, 5, 15);
  EXPECT_EQ(stats.getListeningOverview().todayMillis, 59'000);
  const auto map = stats.getListeningHeatmapData();
  ASSERT_EQ(map.size(), 90u);
  EXPECT_EQ(dateOf(map.back().date), QDate(2024, 5, 15));
  EXPECT_EQ(map.back().count, 0) << "59 seconds is no whole minute";
  // The last of the 90 entries, index 89, is 15 May. Index 87 is therefore the 13th with 120,000
  // ms, or 2 minutes, and index 86 the 12th with 10.
  EXPECT_EQ(map[map.size() - 3].count, 2);
  EXPECT_EQ(map[map.size() - 4].count, 10);
  stats.toggleHeatmapRange();
  EXPECT_EQ(stats.getListeningHeatmapData().size(), 365u);
}

// The cases sit on the edges: minutes are rounded down, a time above zero but under a minute has
// its own text, and a full hour drops the minutes part.
TEST_F(ListeningFiguresTest, TimesReadAsMinutesAndHours) {
  const std::vector<std::pair<std::int64_t, QString>> cases = {
      {0, QStringLiteral("0 分钟")},           {59'999, QStringLiteral("不到 1 分钟")},
      {60'000, QStringLiteral("1 分钟")},      {59 * 60'000 + 59'999, QStringLiteral("59 分钟")},
      {60 * 60'000, QStringLiteral("1 小时")}, {65 * 60'000, QStringLiteral("1 小时 5 分钟")}};
  for (const auto& [millis, text] : cases) EXPECT_EQ(StatsProvider::listeningText(millis), text) << millis;
}

TEST_F(ListeningFiguresTest, TheHeatMapKindSwitchNotifies) {
  StatsProvider stats;
  int changes = 0;
  QObject::connect(&stats, &StatsProvider::changed, [&] { ++changes; });
  EXPECT_FALSE(stats.heatmapShowsListening());
  stats.toggleHeatmapKind();
  EXPECT_TRUE(stats.heatmapShowsListening());
  EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace sonavi::test
