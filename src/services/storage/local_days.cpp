/*
 * Turns instants into local calendar days, counted as Julian day numbers, and days into the
 * instant at which they start. dayOf reuses the span of its last answer when it can; otherwise it
 * estimates a day from the UTC offset read at construction and moves it until the real midnights
 * from start enclose the instant.
 */
#include "services/storage/local_days.h"

#include <QDate>

namespace sonavi {

namespace {

constexpr std::int64_t kDayMicros = 86400LL * 1000000;
constexpr std::int64_t kUnixEpochJulianDay = 2440588;  // 1970-01-01

// Rounds down, so an instant one microsecond before 1970 falls in day -1; plain division would
// give 0 and put it in the next day.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

LocalDays::LocalDays() : _offsetGuess(currentUtcOffsetSeconds() * 1000000) {}

std::int64_t LocalDays::currentUtcOffsetSeconds() { return AppDateUtils::localNow().toQDateTime().offsetFromUtc(); }

std::int64_t LocalDays::start(std::int64_t jd) {
  auto it = _starts.constFind(jd);
  if (it != _starts.constEnd()) return *it;
  const QDate d = QDate::fromJulianDay(jd);
  const std::int64_t s = DateTime::local(d.year(), d.month(), d.day()).micros;
  _starts.insert(jd, s);
  return s;
}

std::int64_t LocalDays::dayOf(std::int64_t micros) {
  if (_hasLast && micros >= _lastStart && micros < _lastEnd) return _lastDay;
  std::int64_t jd = floorDiv(micros + _offsetGuess, kDayMicros) + kUnixEpochJulianDay;
  for (int step = 0; step < 4; ++step) {
    const std::int64_t s = start(jd);
    if (micros < s) {
      --jd;
      continue;
    }
    const std::int64_t e = start(jd + 1);
    if (micros >= e) {
      ++jd;
      continue;
    }
    _hasLast = true;
    _lastDay = jd;
    _lastStart = s;
    _lastEnd = e;
    return jd;
  }
  // Days that do not line up with the guess: ask the OS directly.
  return AppDateUtils::toLocalDate(DateTime::fromMicros(micros)).toQDateTime().date().toJulianDay();
}

std::int64_t LocalDays::dayOfDate(const DateTime& date) {
  return QDate(date.year(), date.month(), date.day()).toJulianDay();
}

}  // namespace sonavi
