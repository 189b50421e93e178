#include "services/cloud/cloud_paths.h"

#include <QStandardPaths>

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

QString CloudPaths::singleComponent(const QString& name) {
  QString out;
  out.reserve(name.size());
  for (const QChar c : name) {
    const bool unsafe = c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
                        c.unicode() < 0x20 || c.unicode() == 0x7f;
    out.append(unsafe ? QLatin1Char('_') : c);
  }
  // "." and ".." (and names of dots only) would leave or name the folder itself.
  bool onlyDots = !out.isEmpty();
  for (const QChar c : out) onlyDots = onlyDots && c == QLatin1Char('.');
  if (out.isEmpty() || onlyDots) out = QString(out.size() ? out.size() : 1, QLatin1Char('_'));
  return out;
}

}  // namespace sonavi
