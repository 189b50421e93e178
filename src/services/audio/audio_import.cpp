#include "services/audio/audio_import.h"

#include <algorithm>

namespace sonavi {

QString safePathComponent(const QString& name) {
  QString safe;
  safe.reserve(name.size());
  for (const QChar c : name) {
    const bool separator = c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':');
    safe.append(separator || c.category() == QChar::Other_Control ? QLatin1Char('_') : c);
  }
  bool onlyDots = true;
  for (const QChar c : safe) onlyDots = onlyDots && c == QLatin1Char('.');
  if (onlyDots) safe = QString(std::max<qsizetype>(safe.size(), 1), QLatin1Char('_'));
  return safe;
}

QString importTargetFolder(const QString& dataDirectory, const QString& folderName) {
  return dataDirectory + QStringLiteral("/sync/") + safePathComponent(folderName);
}

QString importCopyPath(const QString& targetFolder, std::int64_t millis, const QString& fileName) {
  return targetFolder + QLatin1Char('/') + QString::number(millis) + QLatin1Char('_') + safePathComponent(fileName);
}

}  // namespace sonavi
