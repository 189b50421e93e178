#include "utils/date_utils.h"

#include <QTimeZone>
#include <atomic>
#include <chrono>
#include <optional>

namespace sonavi {

namespace {

AppDateUtils::Clock& clock() {
  static AppDateUtils::Clock c;
  return c;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

DateTime fromParts(int year, int month, int day, int hour, int minute, int second, int ms, Qt::TimeSpec spec) {
  QDateTime dt(QDate(year, month, day), QTime(hour, minute, second, ms), spec);
  return {dt.toMSecsSinceEpoch() * 1000, spec == Qt::UTC};
}

// The local zone's offset from UTC at an instant, in milliseconds. Turning an
// instant into local time has one answer, unlike the way back.
qint64 localOffsetMsAt(qint64 msecs) {
  return static_cast<qint64>(QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime).offsetFromUtc()) * 1000;
}

// The instant of a local wall-clock time, resolved the same way on every
// call. The C library's own resolution of a time that occurs twice (clocks
// going back) depends on what it converted before, so the candidates are
// worked out here from the offsets in effect a day before and a day after:
// a time that occurs twice takes the earlier instant; a time that falls into
// a gap (clocks going forward) is read with the offset before the change,
// which lands it as far past the change as it lay past the gap's start.
qint64 localWallToMSecs(const QDate& date, const QTime& time) {
  const qint64 wall = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();  // the wall time read as UTC
  constexpr qint64 kDayMs = 86400LL * 1000;
  const qint64 before = localOffsetMsAt(wall - kDayMs);
  const qint64 after = localOffsetMsAt(wall + kDayMs);
  std::optional<qint64> best;
  for (const qint64 offset : {before, after}) {
    const qint64 candidate = wall - offset;
    if (localOffsetMsAt(candidate) != offset) continue;
    if (!best || candidate < *best) best = candidate;
  }
  return best ? *best : wall - before;
}

bool sameDay(const DateTime& a, const DateTime& b) {
  return a.year() == b.year() && a.month() == b.month() && a.day() == b.day();
}

}  // namespace

DateTime DateTime::local(int year, int month, int day, int hour, int minute, int second, int ms) {
  const QDate date(year, month, day);
  const QTime time(hour, minute, second, ms);
  if (!date.isValid() || !time.isValid()) return fromParts(year, month, day, hour, minute, second, ms, Qt::LocalTime);
  return {localWallToMSecs(date, time) * 1000, false};
}

DateTime DateTime::utc(int year, int month, int day, int hour, int minute, int second, int ms) {
  return fromParts(year, month, day, hour, minute, second, ms, Qt::UTC);
}

DateTime DateTime::fromQDateTime(const QDateTime& dt) {
  return {dt.toMSecsSinceEpoch() * 1000, dt.timeSpec() == Qt::UTC};
}

std::int64_t DateTime::millis() const { return floorDiv(micros, 1000); }

QDateTime DateTime::toQDateTime() const {
  return QDateTime::fromMSecsSinceEpoch(millis(), isUtc ? Qt::UTC : Qt::LocalTime);
}

int DateTime::year() const { return toQDateTime().date().year(); }
int DateTime::month() const { return toQDateTime().date().month(); }
int DateTime::day() const { return toQDateTime().date().day(); }
int DateTime::hour() const { return toQDateTime().time().hour(); }
int DateTime::minute() const { return toQDateTime().time().minute(); }
int DateTime::second() const { return toQDateTime().time().second(); }
int DateTime::millisecond() const { return toQDateTime().time().msec(); }

QString DateTime::toIsoString() const {
  QString s = toQDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  return isUtc ? s + QLatin1Char('Z') : s;
}

void AppDateUtils::setClock(Clock c) { clock() = std::move(c); }

DateTime AppDateUtils::now() {
  if (clock()) return {clock()(), true};
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  return {us, true};
}

namespace {
std::atomic<std::int64_t>& serviceOffset() {
  static std::atomic<std::int64_t> offset{0};
  return offset;
}
}  // namespace

std::int64_t AppDateUtils::serviceOffsetMillis() { return serviceOffset().load(); }
void AppDateUtils::setServiceOffsetMillis(std::int64_t offset) { serviceOffset().store(offset); }
DateTime AppDateUtils::stampNow() { return now().addMicros(serviceOffset().load() * 1000); }

DateTime AppDateUtils::changeTime(const DateTime& previous) {
  const DateTime t = stampNow();
  const DateTime after = previous.toUtc().addMicros(1000);
  return after.isAfter(t) ? after : t;
}

DateTime AppDateUtils::localNow() { return now().toLocal(); }

DateTime AppDateUtils::todayLocal() { return toLocalDate(now()); }

DateTime AppDateUtils::toLocalDate(const DateTime& t) {
  DateTime l = t.toLocal();
  return DateTime::local(l.year(), l.month(), l.day());
}

bool AppDateUtils::isToday(const DateTime& t) { return sameDay(t, localNow()); }

bool AppDateUtils::isTomorrow(const DateTime& t) {
  // The next calendar day, not 24 hours on: around a change to or from
  // summer time a day is 23 or 25 hours long.
  const DateTime today = localNow();
  const QDate tomorrow = QDate(today.year(), today.month(), today.day()).addDays(1);
  return QDate(t.year(), t.month(), t.day()) == tomorrow;
}

QString AppDateUtils::formatDayLabel(const DateTime& t) {
  if (isToday(t)) return QStringLiteral("今天");
  if (isTomorrow(t)) return QStringLiteral("明天");
  return QStringLiteral("%1/%2").arg(t.month()).arg(t.day());
}

QString AppDateUtils::formatShortDate(const DateTime& t) {
  DateTime l = t.toLocal();
  return QStringLiteral("%1/%2").arg(l.month(), 2, 10, QLatin1Char('0')).arg(l.day(), 2, 10, QLatin1Char('0'));
}

QString AppDateUtils::formatChineseDate(const DateTime& t) {
  DateTime l = t.toLocal();
  return QStringLiteral("%1月%2日").arg(l.month()).arg(l.day());
}

QString AppDateUtils::formatRelativeTime(const DateTime& t) {
  const std::int64_t d = localNow().micros - t.micros;  // truncation towards zero below
  const std::int64_t minutes = d / (60LL * 1000000);
  if (minutes < 1) return QStringLiteral("刚刚");
  if (minutes < 60) return QStringLiteral("%1分钟前").arg(minutes);
  const std::int64_t hours = d / (3600LL * 1000000);
  if (hours < 24) return QStringLiteral("%1小时前").arg(hours);
  const std::int64_t days = d / (86400LL * 1000000);
  if (days > 6) return formatChineseDate(t);
  return QStringLiteral("%1天前").arg(days);
}

QString AppDateUtils::toApiString(const DateTime& t) {
  return t.toUtc().toQDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QString AppDateUtils::getTimeZoneOffset() {
  const QDateTime local = localNow().toQDateTime();
  const int offset = local.offsetFromUtc();  // seconds
  const QChar sign = offset < 0 ? QLatin1Char('-') : QLatin1Char('+');
  const int hours = std::abs(offset / 3600);
  const int minutes = std::abs(offset / 60) % 60;
  return QStringLiteral("%1%2:%3")
      .arg(sign)
      .arg(hours, 2, 10, QLatin1Char('0'))
      .arg(minutes, 2, 10, QLatin1Char('0'));
}

DateTime AppDateUtils::neverDue() { return DateTime::local(9999, 12, 31); }

}  // namespace sonavi
