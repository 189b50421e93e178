/*
 * Translates Qt's application signals into the lifecycle states that listeners receive through
 * report().
 */
#include "widgets/shared/app_lifecycle.h"

#include <QGuiApplication>

namespace sonavi {

GuiLifecycleSource::GuiLifecycleSource(QObject* parent) : LifecycleSource(parent) {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  // Without a GUI application nothing is connected, but report() can still be called by hand.
  if (!app) return;
  connect(app, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) { report(fromQt(state)); });
  // Qt's application state has no value for quitting, so Detached comes only from here, never from
  // fromQt().
  connect(app, &QCoreApplication::aboutToQuit, this, [this] { report(AppLifecycle::Detached); });
}

AppLifecycleState GuiLifecycleSource::fromQt(Qt::ApplicationState state) {
  switch (state) {
    case Qt::ApplicationActive:
      return AppLifecycle::Resumed;
    case Qt::ApplicationInactive:
      return AppLifecycle::Inactive;
    case Qt::ApplicationHidden:
      return AppLifecycle::Hidden;
    case Qt::ApplicationSuspended:
      return AppLifecycle::Paused;
  }
  return AppLifecycle::Inactive;
}

}  // namespace sonavi
