#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include "widgets/shared/dialog_host.h"

namespace sonavi {

class DesktopScaffoldState;

// Base of every screen's state class. A screen's QML view declares its state
// (e.g. `ReviewPageState { id: state }`); when built in the window, the state
// finds the window's DialogHost and the enclosing DesktopScaffoldState by
// itself. Tests create the state directly and hand it a fake host.
//
// Flows are coroutines of the state. A flow keeps `alive()` across every
// co_await and returns as soon as it is false: the screen is gone, and no
// dialog, snack bar or state change may follow. A flow started and not
// awaited goes through start(), which ties it to the state's lifetime.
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

  // Runs a flow without awaiting it; its end is only observed while the state
  // exists. The flow catches and logs its own errors.
  void start(QCoro::Task<> task);

  void classBegin() override {}
  void componentComplete() override;

 private:
  DialogHost* _dialogHost = nullptr;
  QPointer<QObject> _scaffold;
};

}  // namespace sonavi
