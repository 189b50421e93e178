/*
 * Sets up a test's temporary directory and reads or writes whole files, throwing when creating or
 * writing fails.
 */
#include "support/temp_dir.h"

#include <QFile>
#include <stdexcept>

namespace sonavi::test {

TempDir::TempDir() : _dir(QDir::tempPath() + QStringLiteral("/sonavi-test-XXXXXX")) {
  if (!_dir.isValid()) throw std::runtime_error("cannot create a temporary directory");
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  // A file that cannot be opened reads as empty, just like a file of zero bytes.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
    throw std::runtime_error("cannot write " + path.toStdString());
  }
}

}  // namespace sonavi::test
