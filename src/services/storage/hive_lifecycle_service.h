#pragma once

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
  // opens every box. Throws BoxLockedError, untouched, when another process
  // has a box open; a box that fails to open otherwise is recreated empty.
  void initHive(const QString& directory);
  // Opens one box, deleting and recreating it when its content cannot be read.
  Box* _openBoxSafe(const QString& name);
  // Flushes every open box; errors are logged, not passed on.
  void flushAll();
  // Closes every box; errors are logged, not passed on.
  void closeAll();

  BoxStore& store() { return _store; }

 private:
  BoxStore _store;
};

}  // namespace sonavi
