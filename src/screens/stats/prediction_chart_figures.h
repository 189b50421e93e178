#pragma once

#include <QVariantList>

#include "services/storage/storage_service.h"

namespace sonavi {

// The rows of the seven-day forecast chart.
class PredictionChartFigures {
 public:
  // One map per entry, in date order: label ("今天", "明天" or "M/d"),
  // count, fraction (the bar's filled share), isToday, and the colours of
  // the label and count (textColor) and of the bar (barColor).
  static QVariantList rows(const StorageService::DateCounts& prediction);
  // count ÷ the largest count, 0 when the largest is below 1, then kept
  // within 0.05 … 1 so that an empty day still shows a sliver.
  static double fraction(std::int64_t count, std::int64_t largest);
};

}  // namespace sonavi
