#include "platform/documents_directory.h"

#include <QStandardPaths>

namespace sonavi {

QString documentsDirectory(const QStringList& arguments) {
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    if (a == QLatin1String("--data-dir") && i + 1 < arguments.size()) return arguments[i + 1];
    if (a.startsWith(QLatin1String("--data-dir="))) return a.mid(11);
  }
  // Set but empty is passed on as empty, to be refused, never taken as "unset".
  if (qEnvironmentVariableIsSet("SONAVI_DATA_DIR")) return qEnvironmentVariable("SONAVI_DATA_DIR");
#ifdef _WIN32
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
#else
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
#endif
}

}  // namespace sonavi
