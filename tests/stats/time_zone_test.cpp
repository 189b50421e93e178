#include <gtest/gtest.h>

#include <QByteArray>

#include "utils/date_utils.h"

namespace sonavi {
namespace {

// The statistics tests run under named zones; without the zone data the OS
// silently falls back to UTC and every local-day test would prove nothing.
TEST(TimeZone, NamedZoneIsInEffect) {
  const QByteArray tz = qgetenv("TZ");
  struct Zone {
    const char* name;
    int winterOffsetSeconds;  // on 15 January 2024
  };
  const Zone zones[] = {{"Asia/Shanghai", 8 * 3600}, {"Asia/Kolkata", 5 * 3600 + 1800},
                        {"America/St_Johns", -(3 * 3600 + 1800)},
                        {"America/Havana", -5 * 3600}};
  for (const Zone& z : zones) {
    if (tz != z.name) continue;
    EXPECT_EQ(DateTime::utc(2024, 1, 15, 12).toLocal().toQDateTime().offsetFromUtc(), z.winterOffsetSeconds);
    return;
  }
  GTEST_SKIP() << "TZ is not one of the zones the statistics tests are registered under";
}

}  // namespace
}  // namespace sonavi
