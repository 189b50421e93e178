/*
 * Runs a screen's coroutines without a waiting caller and ties the screen to its surroundings.
 * Both start() overloads pass their work to a wrapper coroutine that awaits it and logs a
 * std::exception, since nobody else would receive it. componentComplete() looks up the dialog host
 * and the scaffold in the QML context, but only where a setter has not supplied one before.
 */
#include "widgets/shared/screen_state.h"

#include <QDebug>
#include <QQmlContext>
#include <QQmlEngine>

#include "widgets/shared/qml_dialog_host.h"
#include "widgets/frame/desktop_scaffold.h"

namespace sonavi {

ScreenState::ScreenState(QObject* parent) : QObject(parent) {}

namespace {

// The flow is taken by value so that it lives in this coroutine's frame until it ends, even though
// start() drops the returned task.
QCoro::Task<> runToEnd(ScreenFlow<> flow) {
  try {
    co_await std::move(flow);
  } catch (const ScreenClosed&) {
  } catch (const std::exception& error) {
    qWarning().noquote() << "[Screen] flow failed:" << QString::fromUtf8(error.what());
  }
}

QCoro::Task<> runTaskToEnd(QCoro::Task<> task) {
  try {
    co_await std::move(task);
  } catch (const std::exception& error) {
    qWarning().noquote() << "[Screen] task failed:" << QString::fromUtf8(error.what());
  }
}

}  // namespace

void ScreenState::start(ScreenFlow<> flow) { runToEnd(std::move(flow)); }

void ScreenState::start(QCoro::Task<> task) { runTaskToEnd(std::move(task)); }

void ScreenState::watchLifecycle(QPointer<LifecycleSource>& slot, LifecycleSource* source,
                                 std::function<void()> onResume) {
  // For an unchanged source the earlier connection stays, along with its earlier callback; the new
  // onResume is dropped.
  if (slot == source) return;
  if (slot) disconnect(slot, nullptr, this, nullptr);
  slot = source;
  if (!source) return;
  connect(source, &LifecycleSource::lifecycleChanged, this, [onResume = std::move(onResume)](AppLifecycle::State state) {
    if (state == AppLifecycle::Resumed) onResume();
  });
}

void ScreenState::setScaffold(DesktopScaffoldState* scaffold) { _scaffold = scaffold; }

DesktopScaffoldState* ScreenState::scaffold() const { return qobject_cast<DesktopScaffoldState*>(_scaffold.data()); }

void ScreenState::componentComplete() {
  QQmlContext* context = qmlContext(this);
  // An object that QML did not create may have no context; it keeps what the setters gave it.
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
