/*
 * Turns a list of dated counts into chart rows, keeping the order of the entries. rows() goes
 * through the list twice, first for the largest count and then to scale each bar against it with
 * fraction().
 */
#include "screens/stats/prediction_chart_figures.h"

#include <QVariantMap>
#include <algorithm>

#include "utils/date_utils.h"

namespace sonavi {

QVariantList PredictionChartFigures::rows(const StorageService::DateCounts& prediction) {
  // Starting at 0 leaves an empty or all-zero forecast with a largest count of 0, which fraction()
  // handles without dividing.
  std::int64_t largest = 0;
  for (const auto& entry : prediction) largest = std::max(largest, entry.count);
  QVariantList out;
  for (const auto& entry : prediction) {
    const bool today = AppDateUtils::isToday(entry.date);
    out.append(QVariantMap{{QStringLiteral("label"), AppDateUtils::formatDayLabel(entry.date)},
                           {QStringLiteral("count"), QVariant::fromValue<qint64>(entry.count)},
                           {QStringLiteral("fraction"), fraction(entry.count, largest)},
                           {QStringLiteral("isToday"), today},
                           {QStringLiteral("textColor"), today ? QStringLiteral("#58CC02") : QStringLiteral("#777777")},
                           {QStringLiteral("barColor"), today ? QStringLiteral("#58CC02") : QStringLiteral("#D7FFB8")}});
  }
  return out;
}

double PredictionChartFigures::fraction(std::int64_t count, std::int64_t largest) {
  const double share = largest < 1 ? 0.0 : static_cast<double>(count) / static_cast<double>(largest);
  // The lower bound wins for small shares: 1 of 40 is 0.025 and is drawn as 0.05, while 10 of 40
  // stays 0.25.
  return std::clamp(share, 0.05, 1.0);
}

}  // namespace sonavi
