/*
 * Reacts to lifecycle changes by running two replaceable actions on the storage boxes. The
 * constructor connects the source's signal to didChangeAppLifecycleState(), which picks the
 * actions for each state.
 */
#include "widgets/shared/hive_lifecycle_observer.h"

#include <QDebug>
#include <QMetaEnum>

#include "services/storage/hive_lifecycle_service.h"

namespace sonavi {

HiveLifecycleObserver::Actions HiveLifecycleObserver::hiveActions() {
  // The service is looked up when an action runs, not when the observer is built.
  return Actions{[] { HiveLifecycleService::instance().flushAll(); },
                 [] { HiveLifecycleService::instance().closeAll(); }};
}

HiveLifecycleObserver::HiveLifecycleObserver(LifecycleSource* source, Actions actions, QObject* parent)
    : QObject(parent), _actions(std::move(actions)) {
  // A null source is allowed: the observer then acts only when didChangeAppLifecycleState() is
  // called directly.
  if (source) {
    connect(source, &LifecycleSource::lifecycleChanged, this, &HiveLifecycleObserver::didChangeAppLifecycleState);
  }
}

void HiveLifecycleObserver::didChangeAppLifecycleState(AppLifecycleState state) {
  switch (state) {
    case AppLifecycle::Resumed:
      return;
    case AppLifecycle::Inactive:
    case AppLifecycle::Hidden:
    case AppLifecycle::Paused:
      qDebug().noquote() << "[HiveLifecycle] flushing boxes on" << QMetaEnum::fromType<AppLifecycle::State>().valueToKey(state);
      // Going from Inactive to Hidden flushes twice, so the action must bear repetition. An empty
      // action is skipped, since calling an empty std::function throws.
      if (_actions.flushAll) _actions.flushAll();
      return;
    case AppLifecycle::Detached:
      qDebug().noquote() << "[HiveLifecycle] flushing and closing boxes on detached";
      // The store's per-box order still lets the flush finish before the close.
      if (_actions.flushAll) _actions.flushAll();
      if (_actions.closeAll) _actions.closeAll();
      return;
  }
}

}  // namespace sonavi
