/*
 * Formats a time for display to the nearest tenth of a second, with anything below zero shown as
 * 0:00.0.
 */
#pragma once

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sonavi {

// "0:01.2": minutes, seconds and tenths.
inline QString formatPreciseTime(double milliseconds) {
  const auto tenths = static_cast<std::int64_t>(std::llround(std::max(0.0, milliseconds) / 100));
  // Splitting the already rounded tenths lets carries through: 59,960 ms gives 1:00.0.
  const std::int64_t seconds = tenths / 10;
  return QString::number(seconds / 60) + QLatin1Char(':') +
         QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0')) + QLatin1Char('.') +
         QString::number(tenths % 10);
}

}  // namespace sonavi
