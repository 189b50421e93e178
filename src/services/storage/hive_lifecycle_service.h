#pragma once

#include <exception>

#include <QString>
#include <QStringList>
#include <memory>

#include "store/box_store.h"

namespace sonavi {

// Opens, flushes and closes the application's boxes.
class HiveLifecycleService {
 public:
  // Every box of the application, in the order they are opened and flushed.
  static const QStringList& boxNames();

  static HiveLifecycleService& instance();
  HiveLifecycleService() = default;

  // Points the store at the directory, registers the record encoders and
  // opens every box. A box whose bytes cannot be decoded is set aside and
  // recreated empty; every other failure (another copy holding a lock, a lock
  // file or box file the system refuses) is passed on with nothing changed,
  // after closing the boxes opened so far.
  void initHive(const QString& directory);
  // Flushes every open box; errors are logged, not passed on.
  void flushAll();
  // Closes every box; errors are logged, not passed on.
  void closeAll();

  BoxStore& store() { return _store; }

 private:
  // A box whose open failed: when its content cannot be decoded, renames its
  // file to a dated side file and opens the box again, empty; any other
  // failure is thrown again.
  Box* _recoverBox(const QString& name, const std::exception_ptr& failure);

  BoxStore _store;
};

}  // namespace sonavi
