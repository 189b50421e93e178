#pragma once

#include <QObject>
#include <functional>

#include "widgets/shared/app_lifecycle.h"

namespace sonavi {

// Ties the boxes to the application's lifecycle while it exists: flushes
// them when the application loses the foreground, flushes and closes them
// when it is detached.
class HiveLifecycleObserver : public QObject {
  Q_OBJECT

 public:
  // What the observer does; by default HiveLifecycleService::instance().
  struct Actions {
    std::function<void()> flushAll;
    std::function<void()> closeAll;
  };
  static Actions hiveActions();

  explicit HiveLifecycleObserver(LifecycleSource* source, Actions actions = hiveActions(), QObject* parent = nullptr);

  void didChangeAppLifecycleState(AppLifecycleState state);

 private:
  Actions _actions;
};

}  // namespace sonavi
