/*
 * Turns per-day counts into plain maps and lists that a calendar grid can draw. weeks() indexes
 * the entries by local day, walks the range one calendar day at a time and cuts it into seven-cell
 * columns, taking shade and text from colorFor() and tooltipFor(). legendColors() asks colorFor()
 * as well, so the legend follows any change of the bounds. The methods are static and keep nothing
 * between calls.
 */
#include "screens/stats/heatmap_figures.h"

#include <QHash>
#include <QVariantMap>

namespace sonavi {

namespace {

// The view tells padding from a day without activity by this flag: a day that counts 0 has empty
// false and still carries a colour and tooltip.
QVariantMap emptyCell() { return {{QStringLiteral("empty"), true}}; }

// Sunday 0, Monday 1, … Saturday 6.
int rowOf(const QDate& day) { return day.dayOfWeek() % 7; }

}  // namespace

QVariantList HeatmapFigures::weeks(const StorageService::DateCounts& data, int months, const QDate& today,
                                   Unit unit) {
  QHash<QDate, std::int64_t> counts;
  for (const auto& entry : data) {
    // Entries are keyed by the local calendar day because the grid is laid out in local days.
    // insert() replaces, so of two entries on one day the later one stands.
    const DateTime local = entry.date.toLocal();
    counts.insert(QDate(local.year(), local.month(), local.day()), entry.count);
  }
  const int days = months * kDaysPerMonth;
  QVariantList columns;
  // An invalid date or a range of no days gives an empty list, not a column of padding.
  if (days <= 0 || !today.isValid()) return columns;

  // Calendar steps, so a change to or from summer time never skips or
  // repeats a day.
  const QDate first = today.addDays(-days + 1);
  // The column being filled. filled counts only its real days, while its size also includes the
  // padding above them.
  QVariantList column;
  int filled = 0;
  auto closeColumn = [&] {
    while (column.size() < 7) column.append(emptyCell());
    columns.append(QVariant(column));
    column.clear();
    filled = 0;
  };
  for (QDate day = first; day <= today; day = day.addDays(1)) {
    // A Sunday closes the week before it. When the range itself begins on a Sunday nothing is
    // filled yet, and the test keeps out a column made only of padding. For 3 months ending on a
    // Wednesday the first of the 90 days is a Friday, so five empty cells come before it.
    if (rowOf(day) == 0 && filled > 0) closeColumn();
    while (column.size() < rowOf(day)) column.append(emptyCell());
    const std::int64_t count = counts.value(day, 0);
    column.append(QVariantMap{{QStringLiteral("empty"), false},
                              {QStringLiteral("count"), QVariant::fromValue<qint64>(count)},
                              {QStringLiteral("color"), colorFor(count, unit)},
                              {QStringLiteral("tooltip"), tooltipFor(day, count, unit)},
                              {QStringLiteral("date"), day.toString(Qt::ISODate)}});
    ++filled;
  }
  // The last week has no following Sunday to close it, so it is padded and added here.
  if (filled > 0) closeColumn();
  return columns;
}

QString HeatmapFigures::colorFor(std::int64_t count, Unit unit) {
  // Minutes take the shades of reviews at twice the bounds.
  if (unit == Unit::minutes && count > 0) count = (count + 1) / 2;
  // Minutes were halved rounding up, so 10 becomes 5 and keeps the first green, while 11 becomes 6
  // and takes the second.
  if (count <= 0) return QStringLiteral("#EBEDF0");
  if (count <= 5) return QStringLiteral("#9BE9A8");
  if (count <= 10) return QStringLiteral("#40C463");
  if (count <= 20) return QStringLiteral("#30A14E");
  return QStringLiteral("#216E39");
}

QString HeatmapFigures::tooltipFor(const QDate& day, std::int64_t count, Unit unit) {
  return QStringLiteral("%1-%2-%3: %4 %5")
      .arg(day.year())
      .arg(day.month())
      .arg(day.day())
      .arg(count)
      .arg(unit == Unit::minutes ? QStringLiteral("分钟") : QStringLiteral("次"));
}

QStringList HeatmapFigures::legendColors() {
  // One sample per shade, each the lowest count that reaches it.
  return {colorFor(0), colorFor(1), colorFor(6), colorFor(11), colorFor(21)};
}

QStringList HeatmapFigures::weekdayLabels() {
  return {QStringLiteral("日"), QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
          QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六")};
}

}  // namespace sonavi
