#pragma once

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "store/box.h"
#include "store/type_registry.h"

namespace sonavi {

// The record store: a directory of boxes and the registered record encoders.
class BoxStore {
 public:
  static inline const QString kBoxExtension = QStringLiteral(".box");
  static inline const QString kCompactionExtension = QStringLiteral(".boxc");
  static inline const QString kLockExtension = QStringLiteral(".lock");

  BoxStore() = default;
  ~BoxStore();
  BoxStore(const BoxStore&) = delete;
  BoxStore& operator=(const BoxStore&) = delete;

  // Sets the directory of the box files (created on the first open). Boxes
  // open only in an absolute directory.
  void init(const QString& directory);
  const QString& directory() const { return _directory; }
  TypeRegistry& registry() { return _registry; }
  const TypeRegistry& registry() const { return _registry; }

  // Opens a box (the name is lowercased) or returns it when already open.
  Box* openBox(const QString& name);
  // Opens several boxes at once, the largest files first, on as many threads
  // as there are cores (at most four). Returns, for each name in order, what
  // its open threw (null: it is open); a box that fails stays closed.
  std::vector<std::exception_ptr> openBoxes(const QStringList& names);
  // The open box of that name, or null.
  Box* box(const QString& name) const;
  bool isBoxOpen(const QString& name) const { return box(name) != nullptr; }
  // Closes the box if open, then deletes its box, compaction and lock files.
  void deleteBoxFromDisk(const QString& name);
  // Renames the (closed) box's file to a dated side file beside it, so that
  // the box opens empty while its bytes are kept; returns the side file's path.
  QString setAsideBoxFile(const QString& name);
  // Closes every open box.
  void close();
  // Called before any box closes (close(), deleteBoxFromDisk(), the
  // destructor): whoever reads boxes on another thread waits for that read
  // to end here.
  void setBeforeClose(std::function<void()> wait) { _beforeClose = std::move(wait); }

  QString boxPath(const QString& name) const;

 private:
  QString pathFor(const QString& name, const QString& extension) const;
  // Throws unless boxes can be opened in the directory (creating it).
  void prepareDirectory() const;
  // A closed box for the (lowercased) name, with its files' paths.
  std::unique_ptr<Box> newBox(const QString& lower);

  QString _directory;
  std::function<void()> _beforeClose;
  TypeRegistry _registry;
  std::map<QString, std::unique_ptr<Box>> _boxes;
  // Closed boxes stay alive so that pointers held elsewhere refuse work
  // instead of dangling.
  std::vector<std::unique_ptr<Box>> _closed;
};

}  // namespace sonavi
