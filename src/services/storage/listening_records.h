#pragma once

#include <QDate>
#include <QString>
#include <cstdint>
#include <vector>

namespace sonavi {

class Box;

// How long the learner listened on each local day on this device: one entry
// per day in the "listening_days" box, under the date ("2027-01-04"), holding
// the milliseconds of real playback (an integer). Never synced: each device
// keeps its own, so no merge can count an interval twice.
class ListeningRecords {
 public:
  explicit ListeningRecords(Box& box) : _box(box) {}

  struct Day {
    QDate date;
    std::int64_t millis = 0;
    bool operator==(const Day&) const = default;
  };

  // Adds playback time to a day (ignores zero and negative amounts).
  void add(const QDate& day, std::int64_t millis);
  // 0 for a day without an entry (or an unreadable one).
  std::int64_t millisOn(const QDate& day) const;
  // The `days` days that end with `lastDay`, oldest first, each with its time.
  std::vector<Day> lastDays(const QDate& lastDay, int days) const;

  static QString keyOf(const QDate& day) { return day.toString(Qt::ISODate); }

 private:
  Box& _box;
};

}  // namespace sonavi
