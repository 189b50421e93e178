/*
 * Builds the paths for imported audio copies, passing folder and file names through
 * safePathComponent so that neither can add path levels.
 */
#include "services/audio/audio_import.h"

#include <algorithm>

namespace sonavi {

QString importTargetFolder(const QString& dataDirectory, const QString& folderName) {
  return dataDirectory + QStringLiteral("/sync/") + safePathComponent(folderName);
}

QString importCopyPath(const QString& targetFolder, std::int64_t millis, const QString& fileName) {
  return targetFolder + QLatin1Char('/') + QString::number(millis) + QLatin1Char('_') + safePathComponent(fileName);
}

}  // namespace sonavi
