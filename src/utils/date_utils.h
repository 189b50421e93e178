#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>

namespace sonavi {

// An instant with microsecond resolution and a flag telling whether it is a
// UTC time or a local time. Two values are equal when both the instant and
// the flag are equal; ordering compares instants only.
struct DateTime {
  std::int64_t micros = 0;  // since 1970-01-01 00:00 UTC
  bool isUtc = true;

  static DateTime fromMillis(std::int64_t ms, bool utc = true) { return {ms * 1000, utc}; }
  static DateTime fromMicros(std::int64_t us, bool utc = true) { return {us, utc}; }
  // A local wall-clock time of the OS time zone.
  static DateTime local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                        int ms = 0);
  static DateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                      int ms = 0);
  static DateTime fromQDateTime(const QDateTime& dt);

  // Milliseconds since the epoch, the floor of the microseconds divided by 1000.
  std::int64_t millis() const;
  DateTime toUtc() const { return {micros, true}; }
  DateTime toLocal() const { return {micros, false}; }
  DateTime addMicros(std::int64_t us) const { return {micros + us, isUtc}; }
  DateTime addSeconds(std::int64_t s) const { return addMicros(s * 1000000); }
  DateTime addDays(std::int64_t d) const { return addSeconds(d * 86400); }
  // Same instant as a QDateTime (milliseconds), in UTC or local time after the flag.
  QDateTime toQDateTime() const;

  // Calendar fields in the value's own zone (UTC or the OS local zone).
  int year() const;
  int month() const;
  int day() const;
  int hour() const;
  int minute() const;
  int second() const;
  int millisecond() const;
  // ISO-8601 text for logs and the maintenance tool: "Z" closes a UTC time.
  QString toIsoString() const;

  bool isBefore(const DateTime& o) const { return micros < o.micros; }
  bool isAfter(const DateTime& o) const { return micros > o.micros; }
  bool operator==(const DateTime& o) const { return micros == o.micros && isUtc == o.isUtc; }
};

// How the application takes the current time and turns times into days and texts.
class AppDateUtils {
 public:
  using Clock = std::function<std::int64_t()>;  // microseconds since the epoch

  static DateTime now();
  // The time of a change to a record last changed at `previous`: now, but at
  // least a millisecond after it, so that a change made here always counts
  // as newer than the copy it changed, even when another device's clock ran
  // ahead of this one's.
  static DateTime changeTime(const DateTime& previous);
  // Now in the service's time: this clock corrected by the offset the
  // service's answers tell (0 until one told it). Changes of synced records
  // are stamped with it, so that they order as they happened whatever this
  // clock says.
  static DateTime stampNow();
  static std::int64_t serviceOffsetMillis();
  static void setServiceOffsetMillis(std::int64_t offset);
  static DateTime localNow();
  static DateTime todayLocal();
  static DateTime toLocalDate(const DateTime& t);
  static bool isToday(const DateTime& t);
  static bool isTomorrow(const DateTime& t);
  static QString formatDayLabel(const DateTime& t);
  static QString formatShortDate(const DateTime& t);
  static QString formatChineseDate(const DateTime& t);
  static QString formatRelativeTime(const DateTime& t);
  static QString toApiString(const DateTime& t);
  static QString getTimeZoneOffset();
  // The never-due marker: 9999-12-31 00:00 local time.
  static DateTime neverDue();

  // Tests replace the clock; an empty function restores the real one.
  static void setClock(Clock clock);
};

}  // namespace sonavi
