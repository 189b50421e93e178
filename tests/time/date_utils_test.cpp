// Time conventions, checked in whatever zone TZ names for this process.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/fixed_clock.h"
#include "utils/date_utils.h"

namespace sonavi {
namespace {

using test::FixedClock;

QString zone() { return QString::fromLocal8Bit(std::getenv("TZ") ? std::getenv("TZ") : ""); }

TEST(DateUtils, NowIsUtcAndTodayIsLocalMidnight) {
  // 07:30 on 2 March local time, whatever the zone.
  const DateTime local = DateTime::local(2024, 3, 2, 7, 30);
  FixedClock clock(local.toUtc());
  const DateTime now = AppDateUtils::now();
  EXPECT_TRUE(now.isUtc);
  EXPECT_EQ(now.micros, local.micros);
  if (zone() == "Asia/Shanghai") {
    EXPECT_EQ(now.day(), 1);
    EXPECT_EQ(now.hour(), 23);
    EXPECT_EQ(now.minute(), 30);
  }
  const DateTime today = AppDateUtils::toLocalDate(now);
  EXPECT_FALSE(today.isUtc);
  EXPECT_EQ(today, DateTime::local(2024, 3, 2));
  EXPECT_EQ(AppDateUtils::todayLocal(), today);
}

TEST(DateUtils, ApiStringHasThreeMillisecondDigitsAndZ) {
  const DateTime t = DateTime::utc(2024, 5, 6, 7, 8, 9).addMicros(123456);
  EXPECT_EQ(AppDateUtils::toApiString(t), "2024-05-06T07:08:09.123Z");
  EXPECT_EQ(AppDateUtils::toApiString(t.toLocal()), "2024-05-06T07:08:09.123Z") << "local times are converted";
  EXPECT_EQ(AppDateUtils::toApiString(DateTime::utc(33, 1, 1)), "0033-01-01T00:00:00.000Z");
}

TEST(DateUtils, RelativeTimeTable) {
  FixedClock clock(DateTime::utc(2024, 8, 20, 12, 0));
  const DateTime now = clock.now();
  const std::pair<DateTime, QString> cases[] = {
      {now, "刚刚"},
      {now.addSeconds(59), "刚刚"},
      {now.addSeconds(3600), "刚刚"},  // later than now
      {now.addSeconds(-60), "1分钟前"},
      {now.addSeconds(-(59 * 60 + 59)), "59分钟前"},
      {now.addSeconds(-3600), "1小时前"},
      {now.addSeconds(-(23 * 3600 + 3599)), "23小时前"},
      {now.addSeconds(-86400), "1天前"},
      {now.addSeconds(-6 * 86400 - 86399), "6天前"},
      {now.addSeconds(-7 * 86400), AppDateUtils::formatChineseDate(now.addSeconds(-7 * 86400))},
  };
  for (const auto& [t, expected] : cases) EXPECT_EQ(AppDateUtils::formatRelativeTime(t), expected) << t.toIsoString().toStdString();
  EXPECT_EQ(AppDateUtils::formatRelativeTime(now.addSeconds(-7 * 86400)).right(1), "日");
}

TEST(DateUtils, TimeZoneOffsetText) {
  FixedClock clock(DateTime::utc(2024, 1, 15, 12, 0));  // winter: no daylight saving in the north
  const QString offset = AppDateUtils::getTimeZoneOffset();
  if (zone() == "Asia/Shanghai") {
    EXPECT_EQ(offset, "+08:00");
  }
  if (zone() == "America/St_Johns") {
    EXPECT_EQ(offset, "-03:30");
  }
  if (zone() == "UTC") {
    EXPECT_EQ(offset, "+00:00");
  }
  EXPECT_EQ(offset.size(), 6);
}

TEST(DateUtils, DayLabels) {
  FixedClock clock(DateTime::local(2024, 2, 28, 22, 15).toUtc());
  const DateTime today = AppDateUtils::todayLocal();
  EXPECT_EQ(AppDateUtils::formatDayLabel(today), "今天");
  EXPECT_EQ(AppDateUtils::formatDayLabel(DateTime::local(2024, 2, 29)), "明天");
  EXPECT_EQ(AppDateUtils::formatDayLabel(DateTime::local(2024, 3, 1)), "3/1");
  EXPECT_EQ(AppDateUtils::formatShortDate(DateTime::local(2024, 3, 7, 10)), "03/07");
  EXPECT_EQ(AppDateUtils::formatChineseDate(DateTime::local(2024, 3, 7, 10)), "3月7日");
}

TEST(DateUtils, TomorrowIsTheNextCalendarDayAcrossSummerTime) {
  // St. John's and Havana move their clocks on 10 March and 3 November 2024,
  // which makes those days 23 and 25 hours long; elsewhere these are plain days.
  struct Case {
    DateTime now;
    DateTime day;
    bool tomorrow;
    const char* label;
  };
  const Case cases[] = {
      {DateTime::local(2024, 3, 9, 23, 30), DateTime::local(2024, 3, 10, 12), true, "明天"},
      {DateTime::local(2024, 3, 9, 23, 30), DateTime::local(2024, 3, 11, 0, 15), false, "3/11"},
      {DateTime::local(2024, 11, 3, 0, 30), DateTime::local(2024, 11, 3, 23), false, "今天"},
      {DateTime::local(2024, 11, 3, 0, 30), DateTime::local(2024, 11, 4, 0, 10), true, "明天"},
      {DateTime::local(2024, 11, 2, 23, 50), DateTime::local(2024, 11, 3, 23, 40), true, "明天"},
  };
  for (const Case& c : cases) {
    FixedClock clock(c.now.toUtc());
    EXPECT_EQ(AppDateUtils::isTomorrow(c.day), c.tomorrow) << c.day.toIsoString().toStdString();
    EXPECT_EQ(AppDateUtils::formatDayLabel(c.day), QString::fromUtf8(c.label)) << c.day.toIsoString().toStdString();
  }
}

TEST(DateUtils, IsTodayComparesFieldsAsTheyAre) {
  // 00:30 local on 2 March: in zones east of UTC the UTC date is still 1 March.
  FixedClock clock(DateTime::local(2024, 3, 2, 0, 30).toUtc());
  const DateTime nowUtc = AppDateUtils::now();
  const bool utcDateDiffers = nowUtc.day() != 2;
  EXPECT_EQ(AppDateUtils::isToday(nowUtc), !utcDateDiffers);
  EXPECT_TRUE(AppDateUtils::isToday(AppDateUtils::toLocalDate(nowUtc)));
  if (zone() == "Asia/Shanghai") {
    EXPECT_FALSE(AppDateUtils::isToday(nowUtc));
  }
}

TEST(DateUtils, NeverDueIsLocalYear9999) {
  const DateTime never = AppDateUtils::neverDue();
  EXPECT_FALSE(never.isUtc);
  EXPECT_EQ(never.year(), 9999);
  EXPECT_EQ(never.month(), 12);
  EXPECT_EQ(never.day(), 31);
  EXPECT_EQ(never.hour(), 0);
}

// Local wall-clock fields of an instant, straight from the OS zone.
struct Wall {
  QDate date;
  int hour, minute;
  bool operator==(const Wall&) const = default;
};
Wall wallOf(qint64 ms) {
  const QDateTime l = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
  return {l.date(), l.time().hour(), l.time().minute()};
}

// The instant a local wall time names, found by trying every quarter hour
// of offset: the earliest instant that shows that wall time, or, for a time
// the clocks skipped, the wall time read with the offset before the change.
qint64 expectedInstant(const QDate& d, int hour, int minute) {
  const qint64 wall = QDateTime(d, QTime(hour, minute), Qt::UTC).toMSecsSinceEpoch();
  const Wall want{d, hour, minute};
  for (qint64 q = 15 * 4; q >= -15 * 4; --q) {  // offsets +15:00 .. -15:00, earliest instant first
    const qint64 c = wall - q * 15 * 60 * 1000;
    if (wallOf(c) == want) return c;
  }
  const qint64 before = QDateTime::fromMSecsSinceEpoch(wall - 86400000LL, Qt::LocalTime).offsetFromUtc() * 1000LL;
  return wall - before;
}

// A wall time that occurs twice (clocks going back over it, as in
// America/Havana on 2024-11-03 at midnight) always names its earlier instant,
// whatever was converted before; the C library alone answers after its
// previous call.
TEST(DateUtils, LocalWallTimeIsResolvedTheSameWayOnEveryCall) {
  const QDate first(2024, 1, 1);
  for (int i = 0; i < 731; ++i) {
    const QDate d = first.addDays(i);
    for (const auto& [h, m] : {std::pair{0, 0}, std::pair{0, 30}, std::pair{1, 0}, std::pair{2, 30}}) {
      const qint64 expected = expectedInstant(d, h, m);
      // Before asking, convert times on either side of the year's changes.
      const DateTime winter = DateTime::local(2024, 1, 15, h, m);
      const DateTime a = DateTime::local(d.year(), d.month(), d.day(), h, m);
      const DateTime summer = DateTime::local(2024, 7, 15, h, m);
      const DateTime b = DateTime::local(d.year(), d.month(), d.day(), h, m);
      ASSERT_EQ(a.millis(), expected) << d.toString(Qt::ISODate).toStdString() << " " << h << ":" << m;
      ASSERT_EQ(b, a);
      ASSERT_FALSE(a.isUtc);
      (void)winter;
      (void)summer;
    }
    const DateTime midnight = DateTime::local(d.year(), d.month(), d.day());
    ASSERT_EQ(AppDateUtils::toLocalDate(midnight.addSeconds(3 * 3600)), midnight) << d.toString(Qt::ISODate).toStdString();
  }
  if (zone() == "America/Havana") {
    // 2024-11-03 00:00 occurs at 04:00 UTC (daylight time) and 05:00 UTC.
    EXPECT_EQ(DateTime::local(2024, 11, 3), DateTime::utc(2024, 11, 3, 4).toLocal());
    const DateTime late = DateTime::utc(2024, 11, 3, 5, 30);  // 00:30 standard time, the second pass
    EXPECT_EQ(AppDateUtils::toLocalDate(late), DateTime::utc(2024, 11, 3, 4).toLocal());
    // 2024-03-10 has no midnight: the day starts at 01:00 daylight time.
    EXPECT_EQ(DateTime::local(2024, 3, 10), DateTime::utc(2024, 3, 10, 5).toLocal());
  }
}

}  // namespace
}  // namespace sonavi
