/*
 * Converts between milliseconds since 1970 in UTC and ISO 8601 text. Parsing walks the text once
 * with a cursor, checks each field's range, turns the date into a day count by arithmetic and then
 * subtracts the zone offset. It consults no local time zone, and malformed or out-of-range text
 * gives nullopt.
 */
#include "common/time_text.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace sonavi::service {

int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string formatApiTime(int64_t ms) {
  int64_t seconds = ms / 1000;
  int64_t millis = ms % 1000;
  // Division truncates toward zero, so times before 1970 need a borrow: -1 becomes second -1 and
  // 999 ms, written 1969-12-31T23:59:59.999Z.
  if (millis < 0) {
    millis += 1000;
    seconds -= 1;
  }
  const time_t t = static_cast<time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(millis));
  return buffer;
}

namespace {

// Reads text from left to right; a failed take or digits leaves the position where it was. At the
// end peek gives a null character, so taking a separator there simply fails.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : _text(text) {}
  bool done() const { return _pos >= _text.size(); }
  char peek() const { return done() ? '\0' : _text[_pos]; }
  bool take(char c) {
    if (peek() != c) return false;
    ++_pos;
    return true;
  }
  // Exactly n decimal digits.
  std::optional<int> digits(int n) {
    if (_pos + static_cast<std::size_t>(n) > _text.size()) return std::nullopt;
    int value = 0;
    for (int i = 0; i < n; ++i) {
      const char c = _text[_pos + i];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    _pos += n;
    return value;
  }

 private:
  std::string_view _text;
  std::size_t _pos = 0;
};

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, int m, int d) {
  // Counts years from March, which puts the leap day last; January and February belong to the year
  // before.
  y -= m <= 2;
  // Rounds down for negative years too: January of year 0 counts as year -1, in era -1.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the days in 400 years, 719468 those from 0000-03-01 to 1970-01-01. For 1970-01-01
  // the era is 4 and doe 135080, which gives 0.
  return era * 146097 + doe - 719468;
}

}  // namespace

std::optional<int64_t> parseIsoTime(std::string_view text) {
  Cursor c(text);
  const auto year = c.digits(4);
  if (!year || !c.take('-')) return std::nullopt;
  const auto month = c.digits(2);
  if (!month || !c.take('-')) return std::nullopt;
  const auto day = c.digits(2);
  // The month must be checked before daysInMonth uses it as an array index.
  if (!day || *month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*year, *month)) return std::nullopt;
  int hour = 0, minute = 0, second = 0, millis = 0;
  int64_t offsetMinutes = 0;
  // A date alone means midnight UTC.
  if (!c.done()) {
    if (!c.take('T') && !c.take(' ')) return std::nullopt;
    const auto h = c.digits(2);
    if (!h || !c.take(':')) return std::nullopt;
    const auto mi = c.digits(2);
    if (!mi) return std::nullopt;
    hour = *h;
    minute = *mi;
    if (c.take(':')) {
      const auto s = c.digits(2);
      if (!s) return std::nullopt;
      second = *s;
      if (c.take('.') || c.take(',')) {
        // Digits past the third are read but dropped: .5 gives 500 and .1239 gives 123.
        int scale = 100;
        int count = 0;
        while (!c.done() && c.peek() >= '0' && c.peek() <= '9') {
          const int digit = c.peek() - '0';
          c.take(c.peek());
          if (scale > 0) {
            millis += digit * scale;
            scale /= 10;
          }
          ++count;
        }
        if (count == 0) return std::nullopt;
      }
    }
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    // A time without a zone is taken as UTC.
    if (c.take('Z') || c.take('z')) {
    } else if (c.peek() == '+' || c.peek() == '-') {
      const int sign = c.peek() == '-' ? -1 : 1;
      c.take(c.peek());
      const auto oh = c.digits(2);
      if (!oh) return std::nullopt;
      // The colon is optional, so +05:30 and +0530 both give 330 minutes.
      c.take(':');
      const auto om = c.digits(2);
      if (!om || *oh > 23 || *om > 59) return std::nullopt;
      offsetMinutes = sign * (*oh * 60 + *om);
    }
    if (!c.done()) return std::nullopt;
  }
  const int64_t days = daysFromCivil(*year, *month, *day);
  // Local time is ahead of UTC for a positive offset, hence the subtraction: 12:00+02:00 is 10:00
  // UTC.
  const int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second - offsetMinutes * 60;
  const int64_t ms = seconds * 1000 + millis;
  // Only times that formatApiTime writes back as four-digit years, so that every stored time reads
  // back the same.
  if (ms < minApiTimeMs || ms > maxApiTimeMs) return std::nullopt;
  return ms;
}

}  // namespace sonavi::service
