/*
 * Rejects a data directory that is blank after trimming or not absolute, judging the path's text
 * without touching the disk.
 */
#include "startup/data_directory.h"

#include <QDir>

namespace sonavi {

void checkDataDirectory(const QString& dir) {
  if (dir.trimmed().isEmpty()) throw DataDirectoryError("The data directory is empty.", dir);
  if (!QDir::isAbsolutePath(dir)) {
    throw DataDirectoryError("The data directory \"" + dir.toStdString() + "\" is not an absolute path.", dir);
  }
}

}  // namespace sonavi
