#include "widgets/shared/screen_state.h"

#include <QQmlContext>
#include <QQmlEngine>

#include "widgets/shared/qml_dialog_host.h"
#include "widgets/frame/desktop_scaffold.h"

namespace sonavi {

ScreenState::ScreenState(QObject* parent) : QObject(parent) {}

void ScreenState::start(QCoro::Task<> task) {
  QCoro::connect(std::move(task), this, [] {});
}

void ScreenState::setScaffold(DesktopScaffoldState* scaffold) { _scaffold = scaffold; }

DesktopScaffoldState* ScreenState::scaffold() const { return qobject_cast<DesktopScaffoldState*>(_scaffold.data()); }

void ScreenState::componentComplete() {
  QQmlContext* context = qmlContext(this);
  if (!context) return;
  if (!_dialogHost) {
    if (auto* host = qobject_cast<QmlDialogHost*>(context->contextProperty(QStringLiteral("dialogHost")).value<QObject*>())) {
      _dialogHost = host;
    }
  }
  if (!_scaffold) {
    _scaffold = qobject_cast<DesktopScaffoldState*>(
        context->contextProperty(QStringLiteral("desktopScaffold")).value<QObject*>());
  }
}

}  // namespace sonavi
