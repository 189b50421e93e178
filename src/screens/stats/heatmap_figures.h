#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <cstdint>

#include "services/storage/storage_service.h"

namespace sonavi {

// What the study heat map draws: the days of the shown range cut into week
// columns, each day's colour and tooltip, the weekday labels and the legend.
class HeatmapFigures {
 public:
  static constexpr int kDaysPerMonth = 30;
  // What a day's number counts: reviews (1–5, 6–10, 11–20, more) or minutes
  // listened (1–10, 11–20, 21–40, more).
  enum class Unit { reviews, minutes };

  // Columns of seven cells each, Sunday in the first row. The range holds
  // months × 30 days ending on `today`; a new column starts at every Sunday.
  // Rows before the first day and after today are empty cells. A cell is a
  // map: empty (bool), and for a day count, color, tooltip and date
  // ("yyyy-MM-dd"). Days missing from `data` count 0.
  static QVariantList weeks(const StorageService::DateCounts& data, int months, const QDate& today,
                            Unit unit = Unit::reviews);

  // The five shades, from no review to more than 20.
  static QString colorFor(std::int64_t count, Unit unit = Unit::reviews);
  // "2024-5-3: 7 次" ("2024-5-3: 25 分钟" for minutes): numbers without leading zeros.
  static QString tooltipFor(const QDate& day, std::int64_t count, Unit unit = Unit::reviews);
  static QStringList legendColors();
  // "日" to "六", Sunday first.
  static QStringList weekdayLabels();
};

}  // namespace sonavi
