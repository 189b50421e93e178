#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include "widgets/shared/dialog_host.h"

namespace sonavi {

class DesktopScaffoldState;

// Base of every screen's state class. A screen's QML view declares its state
// (e.g. `ReviewPageState { id: state }`); when built in the window, the state
// finds the window's DialogHost and the enclosing DesktopScaffoldState by
// itself. Tests create the state directly and hand it a fake host.
//
// A flow that awaits something checks, after every co_await, that the state
// still exists (QPointer guard = alive()) before touching the screen.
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

  void classBegin() override {}
  void componentComplete() override;

 private:
  DialogHost* _dialogHost = nullptr;
  QPointer<QObject> _scaffold;
};

}  // namespace sonavi
