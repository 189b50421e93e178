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
      QStringLiteral("app_migration"),   QStringLiteral("balance_cache"),  QStringLiteral("sync_pending"),
      QStringLiteral("dictation_results"), QStringLiteral("listening_days")};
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
  try {
    // All at once; then, in order, each that failed is dealt with as a
    // single open would have been.
    const std::vector<std::exception_ptr> failures = _store.openBoxes(boxNames());
    for (qsizetype i = 0; i < boxNames().size(); ++i) {
      if (const std::exception_ptr failure = failures[static_cast<std::size_t>(i)]) {
        _recoverBox(boxNames()[i], failure);
      }
    }
  } catch (...) {
    // The start stops: release what was opened so that nothing is left held.
    closeAll();
    throw;
  }
}

Box* HiveLifecycleService::_recoverBox(const QString& name, const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const BoxDamagedError& e) {
    // Only a box whose own bytes cannot be decoded is replaced, and its file
    // is kept beside the new one. Locks, permissions, full disks and the like
    // are passed on: that data is fine and must stay as it is.
    qDebug().noquote() << "[HiveLifecycle] Box \"" + name + "\" open failed: " + QString::fromUtf8(e.what());
  }
  const QString side = _store.setAsideBoxFile(name);
  qDebug().noquote() << "[HiveLifecycle] Damaged box \"" + name + "\" kept as " + side + "; recreating it empty";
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
