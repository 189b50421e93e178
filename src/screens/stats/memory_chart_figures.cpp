/*
 * Shapes the counts of a memory-state distribution into four maps for the view, in a fixed order.
 * boxes() pairs the counts with key, label and colour and has percentText() work out each share
 * against the common total.
 */
#include "screens/stats/memory_chart_figures.h"

#include <QVariantMap>
#include <cmath>

namespace sonavi {

QVariantList MemoryChartFigures::boxes(const StorageService::MemoryStateDistribution& d) {
  struct Box {
    const char* key;
    QString label;
    std::int64_t count;
    const char* color;
  };
  const Box boxes[] = {
      {"new", QStringLiteral("新"), d.newCount, "#9E9E9E"},
      {"learning", QStringLiteral("学习中"), d.learning, "#FF9800"},
      {"young", QStringLiteral("年轻"), d.young, "#2196F3"},
      {"mature", QStringLiteral("成熟"), d.mature, "#4CAF50"},
  };
  // Taken once so that the four shares have the same divisor.
  const std::int64_t total = d.total();
  QVariantList out;
  for (const Box& box : boxes) {
    out.append(QVariantMap{{QStringLiteral("key"), QString::fromLatin1(box.key)},
                           {QStringLiteral("label"), box.label},
                           {QStringLiteral("count"), QVariant::fromValue<qint64>(box.count)},
                           {QStringLiteral("percentText"), percentText(box.count, total)},
                           {QStringLiteral("color"), QString::fromLatin1(box.color)}});
  }
  return out;
}

QString MemoryChartFigures::percentText(std::int64_t count, std::int64_t total) {
  // Avoids a division by zero when nothing has been counted.
  if (total <= 0) return QStringLiteral("0%");
  const double share = 100.0 * static_cast<double>(count) / static_cast<double>(total);
  // Each share is rounded alone, halves away from zero, so the texts need not add up to 100: three
  // boxes holding 1 of 3 read 33% each.
  return QString::number(std::llround(share)) + QStringLiteral("%");
}

}  // namespace sonavi
