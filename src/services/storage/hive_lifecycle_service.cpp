#include "services/storage/hive_lifecycle_service.h"

#include <QDebug>

#include "models/record_adapters.h"
#include "store/box_errors.h"

namespace sonavi {

const QStringList& HiveLifecycleService::boxNames() {
  static const QStringList names = {
      QStringLiteral("folders"),         QStringLiteral("audio_files"),    QStringLiteral("sentences"),
      QStringLiteral("words"),           QStringLiteral("sentence_words"), QStringLiteral("settings"),
      QStringLiteral("review_history"),  QStringLiteral("groups"),         QStringLiteral("playback_states"),
      QStringLiteral("app_migration"),   QStringLiteral("balance_cache")};
  return names;
}

HiveLifecycleService& HiveLifecycleService::instance() {
  static HiveLifecycleService service;
  return service;
}

void HiveLifecycleService::initHive(const QString& directory) {
  _store.init(directory);
  _store.registry().clear();
  registerRecordAdapters(_store.registry());
  for (const QString& name : boxNames()) _openBoxSafe(name);
}

Box* HiveLifecycleService::_openBoxSafe(const QString& name) {
  try {
    return _store.openBox(name);
  } catch (const BoxLockedError&) {
    // In use by another copy of the application: its data is not ours to delete.
    throw;
  } catch (const std::exception& e) {
    qDebug().noquote() << "[HiveLifecycle] Box \"" + name + "\" open failed: " + QString::fromUtf8(e.what());
    qDebug().noquote() << "[HiveLifecycle] Deleting corrupted box \"" + name + "\" and recreating";
  }
  try {
    _store.deleteBoxFromDisk(name);
  } catch (...) {
  }
  return _store.openBox(name);
}

void HiveLifecycleService::flushAll() {
  for (const QString& name : boxNames()) {
    Box* box = _store.box(name);
    if (!box) continue;
    try {
      box->flush();
    } catch (const std::exception& e) {
      qDebug().noquote() << "[HiveLifecycle] Failed to flush box \"" + name + "\": " + QString::fromUtf8(e.what());
    }
  }
}

void HiveLifecycleService::closeAll() {
  try {
    _store.close();
  } catch (const std::exception& e) {
    qDebug().noquote() << "[HiveLifecycle] Failed to close the store: " + QString::fromUtf8(e.what());
  }
}

}  // namespace sonavi
