#pragma once

#include <QHash>
#include <cstdint>

#include "utils/date_utils.h"

namespace sonavi {

// Local calendar days as Julian day numbers. The start of each local day is
// asked from the OS time zone once and kept, so that turning many instants
// into local dates costs a few comparisons each.
class LocalDays {
 public:
  LocalDays();

  // The local midnight that starts day jd, built as AppDateUtils builds it.
  std::int64_t start(std::int64_t jd);
  DateTime date(std::int64_t jd) { return DateTime::fromMicros(start(jd), false); }
  // The local calendar day of an instant.
  std::int64_t dayOf(std::int64_t micros);
  std::int64_t today() { return dayOf(AppDateUtils::now().micros); }

  // The day of a date value, taken by its year, month and day as they are.
  static std::int64_t dayOfDate(const DateTime& date);
  // The zone's offset from UTC now, in seconds.
  static std::int64_t currentUtcOffsetSeconds();

 private:
  std::int64_t _offsetGuess;
  QHash<std::int64_t, std::int64_t> _starts;
  bool _hasLast = false;
  std::int64_t _lastDay = 0;
  std::int64_t _lastStart = 0;
  std::int64_t _lastEnd = 0;
};

}  // namespace sonavi
