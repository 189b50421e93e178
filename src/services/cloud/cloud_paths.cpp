/*
 * Keeps the documents directory in one static string shared by the setter and the getter; while it
 * is empty, the platform's application data location is used instead.
 */
#include "services/cloud/cloud_paths.h"

#include <QStandardPaths>

#include "utils/path_component.h"

namespace sonavi {

namespace {
QString& current() {
  static QString dir;
  return dir;
}
}  // namespace

void CloudPaths::setDocumentsDirectory(const QString& directory) { current() = directory; }

QString CloudPaths::documentsDirectory() {
  if (current().isEmpty()) return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  return current();
}

QString CloudPaths::singleComponent(const QString& name) { return safePathComponent(name); }

}  // namespace sonavi
