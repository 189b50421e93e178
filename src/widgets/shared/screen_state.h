#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include "widgets/shared/app_lifecycle.h"
#include "widgets/shared/dialog_host.h"
#include "widgets/shared/screen_flow.h"

namespace sonavi {

class DesktopScaffoldState;

// Base of every screen's state class. A screen's QML view declares its state
// (e.g. `ReviewPageState { id: state }`); when built in the window, the state
// finds the window's DialogHost and the enclosing DesktopScaffoldState by
// itself. Tests create the state directly and hand it a fake host.
//
// Flows are coroutines of the state returning ScreenFlow: every co_await in
// them ends in ScreenClosed when the screen went away during the wait, so no
// dialog, snack bar or state change can follow. Work that must finish anyway
// (a download being saved, a recognition result) lives in a plain task the
// flow awaits. A flow started and not awaited goes through start().
class ScreenState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ANONYMOUS

 public:
  explicit ScreenState(QObject* parent = nullptr);

  void setDialogHost(DialogHost* host) { _dialogHost = host; }
  void setScaffold(DesktopScaffoldState* scaffold);
  DialogHost* dialogHost() const { return _dialogHost; }
  DesktopScaffoldState* scaffold() const;

  // True while the state object exists; cheap to copy into a coroutine frame.
  class Alive {
   public:
    explicit Alive(const QObject* object) : _object(object) {}
    explicit operator bool() const { return !_object.isNull(); }

   private:
    QPointer<const QObject> _object;
  };
  Alive alive() const { return Alive(this); }

  // Runs a flow without awaiting it. The flow catches and shows its own
  // errors; what escapes it is logged, and a closed screen ends it quietly.
  void start(ScreenFlow<> flow);
  // Runs a task that touches nothing of the screen (a dialog of its own, the player).
  void start(QCoro::Task<> task);

  void classBegin() override {}
  void componentComplete() override;

 protected:
  // Points `slot` at `holder` and runs `onChange` now and on each of its
  // changed() signals; the previous holder is let go.
  template <typename Holder, typename Screen>
  void watch(QPointer<Holder>& slot, Holder* holder, void (Screen::*onChange)()) {
    if (slot == holder) return;
    if (slot) disconnect(slot, nullptr, this, nullptr);
    slot = holder;
    auto* screen = static_cast<Screen*>(this);
    if (holder) connect(holder, &Holder::changed, screen, onChange);
    (screen->*onChange)();
  }
  // Runs `onResume` each time the application returns to the foreground.
  void watchLifecycle(QPointer<LifecycleSource>& slot, LifecycleSource* source, std::function<void()> onResume);

 private:
  DialogHost* _dialogHost = nullptr;
  QPointer<QObject> _scaffold;
};

}  // namespace sonavi
