/*
 * Links coroutines that await an answer with the QML side that shows the dialog. _open() files a
 * DialogResult under a fresh id and announces it; finish() takes it out again by that id and
 * completes it, which lets the waiting coroutine go on. The caller awaits one copy and finish()
 * completes another, so copies of a DialogResult have to share their state.
 */
#include "widgets/shared/qml_dialog_host.h"

#include <QJSValue>

namespace sonavi {

QmlDialogHost::QmlDialogHost(QObject* parent) : QObject(parent) {}

QmlDialogHost::~QmlDialogHost() {
  // The hash is emptied first, so nothing that complete() sets off can change the container being
  // looped over.
  const auto pending = std::exchange(_pending, {});
  for (const DialogResult& result : pending) result.complete(QVariant());
}

DialogResult QmlDialogHost::_open(const QString& dialog, const QVariantMap& arguments) {
  const int id = _nextId++;
  DialogResult result;
  // Filed before the signals go out: a slot that answers at once through finish() already finds
  // its id.
  _pending.insert(id, result);
  emit openDialogCountChanged();
  emit dialogRequested(id, dialog, arguments);
  return result;
}

QCoro::Task<std::optional<bool>> QmlDialogHost::confirm(ConfirmRequest request) {
  const QVariantMap arguments = {
      {QStringLiteral("title"), request.title},
      {QStringLiteral("message"), request.message},
      {QStringLiteral("confirmText"), request.confirmText},
      {QStringLiteral("cancelText"), request.cancelText},
      {QStringLiteral("isDestructive"), request.isDestructive},
  };
  const DialogResult result = _open(QStringLiteral("ConfirmDialog"), arguments);
  const QVariant value = co_await result;
  co_return toConfirmAnswer(value);
}

QCoro::Task<QVariant> QmlDialogHost::showDialog(QString dialog, QVariantMap arguments) {
  const DialogResult result = _open(dialog, arguments);
  co_return co_await result;
}

void QmlDialogHost::showSnackBar(const QString& text, std::chrono::milliseconds duration) {
  emit snackBarRequested(text, static_cast<int>(duration.count()));
}

void QmlDialogHost::finish(int requestId, const QVariant& value) {
  const auto it = _pending.find(requestId);
  if (it == _pending.end()) return;
  const DialogResult result = it.value();
  // Erased before completing, so a second finish() for this id stops at the lookup and the count
  // is already lower when the waiter resumes. The copy above is needed because erasing invalidates
  // the iterator.
  _pending.erase(it);
  emit openDialogCountChanged();
  // QML's undefined arrives as an invalid variant; a JS value is unwrapped.
  QVariant plain = value;
  if (plain.userType() == qMetaTypeId<QJSValue>()) plain = plain.value<QJSValue>().toVariant();
  result.complete(plain);
}

}  // namespace sonavi
