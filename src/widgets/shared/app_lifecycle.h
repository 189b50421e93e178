#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace sonavi {

// The application's lifecycle states, as screens and the store see them.
namespace AppLifecycle {
Q_NAMESPACE
QML_ELEMENT
enum State { Resumed, Inactive, Hidden, Paused, Detached };
Q_ENUM_NS(State)
}  // namespace AppLifecycle
using AppLifecycleState = AppLifecycle::State;

// Where lifecycle changes come from. The window uses GuiLifecycleSource;
// tests drive a plain LifecycleSource through report().
class LifecycleSource : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(LifecycleSource)
  QML_UNCREATABLE("created by the window")

 public:
  explicit LifecycleSource(QObject* parent = nullptr) : QObject(parent) {}
  void report(sonavi::AppLifecycle::State state) { emit lifecycleChanged(state); }

 signals:
  void lifecycleChanged(sonavi::AppLifecycle::State state);
};

// Lifecycle changes of the running application: the application state
// (active, inactive, hidden, suspended) and its end (aboutToQuit = detached).
class GuiLifecycleSource : public LifecycleSource {
  Q_OBJECT

 public:
  explicit GuiLifecycleSource(QObject* parent = nullptr);
  static AppLifecycleState fromQt(Qt::ApplicationState state);
};

}  // namespace sonavi
