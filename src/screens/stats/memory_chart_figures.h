#pragma once

#include <QString>
#include <QVariantList>
#include <cstdint>

#include "services/storage/storage_service.h"

namespace sonavi {

// The four boxes of a memory-state chart: new, learning, young, mature.
class MemoryChartFigures {
 public:
  // One map per box, in that order: key, label, count, percentText (the share
  // of all four counts as a whole-number percentage, "0%" when all are 0),
  // color (the box's colour; the view fills at 30 % of it).
  static QVariantList boxes(const StorageService::MemoryStateDistribution& distribution);
  static QString percentText(std::int64_t count, std::int64_t total);
};

}  // namespace sonavi
