/*
 * Tracks open boxes in a map keyed by lowercased name, so lookups ignore case. A box enters the
 * map only after its open succeeded, and on closing it moves to a second list, which keeps raw
 * pointers handed out earlier valid. Opening several boxes spreads the file reading over threads,
 * while the map itself is touched only by the calling thread. Both closing paths run the
 * before-close hook first, then close, then drop the map entry.
 */
#include "store/box_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <thread>

#include "store/box_errors.h"
#include "store/durable_file.h"

namespace sonavi {

BoxStore::~BoxStore() { close(); }

void BoxStore::init(const QString& directory) {
  // Trailing separators go, so "/data//" becomes "/data"; the size check keeps a lone "/" from
  // turning into an empty path.
  QString dir = directory;
  while (dir.size() > 1 && (dir.endsWith(QLatin1Char('/')) || dir.endsWith(QLatin1Char('\\')))) dir.chop(1);
  _directory = dir;
}

QString BoxStore::pathFor(const QString& name, const QString& extension) const {
  return QDir(_directory).filePath(name.toLower() + extension);
}

QString BoxStore::boxPath(const QString& name) const { return pathFor(name, kBoxExtension); }

void BoxStore::prepareDirectory() const {
  if (_directory.isEmpty()) throw BoxError("The record store has no directory; call init() first.");
  // A relative directory would depend on wherever the process was started.
  if (!QDir::isAbsolutePath(_directory)) {
    throw BoxError("The record store's directory \"" + _directory.toStdString() + "\" is not an absolute path.");
  }
  if (!QDir().mkpath(_directory)) throw BoxError("Cannot create directory " + _directory.toStdString());
}

std::unique_ptr<Box> BoxStore::newBox(const QString& lower) {
  return std::make_unique<Box>(lower, pathFor(lower, kBoxExtension), pathFor(lower, kCompactionExtension),
                               pathFor(lower, kLockExtension), &_registry);
}

Box* BoxStore::openBox(const QString& name) {
  prepareDirectory();
  const QString lower = name.toLower();
  if (Box* open = box(lower)) return open;
  auto b = newBox(lower);
  // If this throws, the new box is destroyed here and the map is unchanged, so a later call can
  // try again.
  b->open();
  Box* raw = b.get();
  _boxes[lower] = std::move(b);
  return raw;
}

std::vector<std::exception_ptr> BoxStore::openBoxes(const QStringList& names) {
  std::vector<std::exception_ptr> failures(static_cast<std::size_t>(names.size()));
  try {
    prepareDirectory();
  } catch (...) {
    // Every box fails for the same reason.
    std::fill(failures.begin(), failures.end(), std::current_exception());
    return failures;
  }
  struct Pending {
    std::size_t slot;
    QString name;
    qint64 bytes;
    std::unique_ptr<Box> box;
  };
  std::vector<Pending> pending;
  QSet<QString> seen;
  for (qsizetype i = 0; i < names.size(); ++i) {
    // The slot of a box that is already open stays null, which reports success.
    const QString lower = names[i].toLower();
    // A name given twice opens once; its second place tells the same.
    if (box(lower) || seen.contains(lower)) continue;
    seen.insert(lower);
    // A missing file has size 0, so boxes yet to be created sort last.
    pending.push_back({static_cast<std::size_t>(i), lower, QFileInfo(pathFor(lower, kBoxExtension)).size(), newBox(lower)});
  }
  // The largest first, so that the small ones fill in beside it.
  std::stable_sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) { return a.bytes > b.bytes; });
  // Threads claim work by raising this shared counter, so each index goes to one thread and a
  // thread done early simply takes the next.
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < pending.size(); i = next++) {
      try {
        pending[i].box->open();
      } catch (...) {
        // Catching here is required: an exception leaving a thread function ends the process. Each
        // pending box has its own slot, so these writes need no lock.
        failures[pending[i].slot] = std::current_exception();
      }
    }
  };
  // hardware_concurrency() may return 0, hence the floor of 1. The count includes the calling
  // thread: 16 cores give 4, so three helpers, but two pending boxes start only one.
  const unsigned cores = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < cores && t < pending.size(); ++t) helpers.emplace_back(work);
  work();
  // Joining comes before any read of failures or the boxes, as it makes the helpers' writes
  // visible here.
  for (std::thread& t : helpers) t.join();
  for (Pending& p : pending) {
    if (!failures[p.slot]) _boxes[p.name] = std::move(p.box);
  }
  for (qsizetype i = 0; i < names.size(); ++i) {
    const QString lower = names[i].toLower();
    for (const Pending& p : pending) {
      // For "A", "b", "a" the box opens under slot 0, and slot 2 copies its outcome.
      if (p.name == lower && p.slot != static_cast<std::size_t>(i)) failures[static_cast<std::size_t>(i)] = failures[p.slot];
    }
  }
  return failures;
}

Box* BoxStore::box(const QString& name) const {
  auto it = _boxes.find(name.toLower());
  return it == _boxes.end() ? nullptr : it->second.get();
}

void BoxStore::deleteBoxFromDisk(const QString& name) {
  // The hook runs even when this box is not open.
  if (_beforeClose) _beforeClose();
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
  // The side name was chosen as free, so this rename is not meant to replace anything.
  if (!replaceFile(path, side, &why)) {
    throw BoxError("Cannot rename " + path.toStdString() + " to " + side.toStdString() + ": " + why);
  }
  syncParentFolder(path);
  return side;
}

void BoxStore::close() {
  if (_beforeClose) _beforeClose();
  for (auto& [name, b] : _boxes) {
    b->close();
    // Moving leaves null pointers in the map, so the clear below must follow before any lookup. A
    // second close() finds the map empty and only runs the hook again.
    _closed.push_back(std::move(b));
  }
  _boxes.clear();
}

}  // namespace sonavi
