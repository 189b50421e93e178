#pragma once

#include <QString>
#include <QTemporaryDir>

namespace sonavi::test {

// A fresh directory for one test, removed afterwards.
class TempDir {
 public:
  TempDir();
  QString path() const { return _dir.path(); }
  QString file(const QString& name) const { return _dir.filePath(name); }

 private:
  QTemporaryDir _dir;
};

QByteArray readAll(const QString& path);
void writeAll(const QString& path, const QByteArray& bytes);

}  // namespace sonavi::test
