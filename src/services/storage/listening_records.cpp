/*
 * Sums playback milliseconds per day by reading the stored total and writing it back; a run of
 * days comes out without gaps.
 */
#include "services/storage/listening_records.h"

#include "store/box.h"

namespace sonavi {

void ListeningRecords::add(const QDate& day, std::int64_t millis) {
  if (millis <= 0 || !day.isValid()) return;
  _box.put(keyOf(day), Value(millisOn(day) + millis));
}

std::int64_t ListeningRecords::millisOn(const QDate& day) const {
  const Value v = _box.get(keyOf(day));
  if (!v.isInt() || v.toInt() < 0) return 0;
  return v.toInt();
}

std::vector<ListeningRecords::Day> ListeningRecords::lastDays(const QDate& lastDay, int days) const {
  std::vector<Day> out;
  if (days <= 0) return out;
  out.reserve(std::size_t(days));
  // For 7 days ending on the 10th this is the 4th, as both ends count.
  const QDate first = lastDay.addDays(1 - days);
  for (int i = 0; i < days; ++i) {
    const QDate d = first.addDays(i);
    out.push_back({d, millisOn(d)});
  }
  return out;
}

}  // namespace sonavi
