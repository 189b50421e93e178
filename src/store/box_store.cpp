#include "store/box_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "store/box_errors.h"
#include "store/durable_file.h"

namespace sonavi {

BoxStore::~BoxStore() { close(); }

void BoxStore::init(const QString& directory) {
  QString dir = directory;
  while (dir.size() > 1 && (dir.endsWith(QLatin1Char('/')) || dir.endsWith(QLatin1Char('\\')))) dir.chop(1);
  _directory = dir;
}

QString BoxStore::pathFor(const QString& name, const QString& extension) const {
  return QDir(_directory).filePath(name.toLower() + extension);
}

QString BoxStore::boxPath(const QString& name) const { return pathFor(name, kBoxExtension); }

Box* BoxStore::openBox(const QString& name) {
  if (_directory.isEmpty()) throw BoxError("The record store has no directory; call init() first.");
  // A relative directory would depend on wherever the process was started.
  if (!QDir::isAbsolutePath(_directory)) {
    throw BoxError("The record store's directory \"" + _directory.toStdString() + "\" is not an absolute path.");
  }
  const QString lower = name.toLower();
  if (Box* open = box(lower)) return open;
  if (!QDir().mkpath(_directory)) throw BoxError("Cannot create directory " + _directory.toStdString());
  auto b = std::make_unique<Box>(lower, pathFor(lower, kBoxExtension), pathFor(lower, kCompactionExtension),
                                 pathFor(lower, kLockExtension), &_registry);
  b->open();
  Box* raw = b.get();
  _boxes[lower] = std::move(b);
  return raw;
}

Box* BoxStore::box(const QString& name) const {
  auto it = _boxes.find(name.toLower());
  return it == _boxes.end() ? nullptr : it->second.get();
}

void BoxStore::deleteBoxFromDisk(const QString& name) {
  const QString lower = name.toLower();
  auto it = _boxes.find(lower);
  if (it != _boxes.end()) {
    it->second->close();
    _closed.push_back(std::move(it->second));
    _boxes.erase(it);
  }
  for (const QString& ext : {kBoxExtension, kCompactionExtension, kLockExtension}) {
    const QString path = pathFor(lower, ext);
    // A directory in a box file's place is left alone: it is not ours to delete.
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
      throw BoxError("Cannot delete " + path.toStdString());
    }
  }
}

QString BoxStore::setAsideBoxFile(const QString& name) {
  const QString lower = name.toLower();
  if (box(lower)) throw BoxError("Box \"" + lower.toStdString() + "\" is open; it cannot be set aside.");
  const QString path = pathFor(lower, kBoxExtension);
  if (!QFileInfo(path).isFile()) throw BoxError("There is no box file " + path.toStdString() + " to set aside.");
  const QString side = damagedSideFilePath(path, QDateTime::currentDateTime());
  std::string why;
  if (!replaceFile(path, side, &why)) {
    throw BoxError("Cannot rename " + path.toStdString() + " to " + side.toStdString() + ": " + why);
  }
  syncParentFolder(path);
  return side;
}

void BoxStore::close() {
  for (auto& [name, b] : _boxes) {
    b->close();
    _closed.push_back(std::move(b));
  }
  _boxes.clear();
}

}  // namespace sonavi
