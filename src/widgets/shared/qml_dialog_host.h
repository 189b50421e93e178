#pragma once

#include <QHash>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "widgets/shared/dialog_host.h"
#include "widgets/shared/dialog_result.h"

namespace sonavi {

// The window's DialogHost. Each request becomes a signal that the window's
// DialogLayer turns into a QML popup; the popup answers through finish().
class QmlDialogHost : public QObject, public DialogHost {
  Q_OBJECT
  QML_NAMED_ELEMENT(DialogHost)
  QML_UNCREATABLE("created by the window")
  Q_PROPERTY(int openDialogCount READ openDialogCount NOTIFY openDialogCountChanged)

 public:
  explicit QmlDialogHost(QObject* parent = nullptr);
  // Dialogs still open are answered as dismissed.
  ~QmlDialogHost() override;

  QCoro::Task<std::optional<bool>> confirm(ConfirmRequest request) override;
  QCoro::Task<QVariant> showDialog(QString dialog, QVariantMap arguments) override;
  void showSnackBar(const QString& text, std::chrono::milliseconds duration = kDefaultSnackBarDuration) override;

  // Called by the popup when it closes: its chosen value, or undefined when
  // it was dismissed. Unknown or already answered ids are ignored.
  Q_INVOKABLE void finish(int requestId, const QVariant& value);

  int openDialogCount() const { return static_cast<int>(_pending.size()); }

 signals:
  void dialogRequested(int requestId, const QString& dialog, const QVariantMap& arguments);
  void snackBarRequested(const QString& text, int durationMs);
  void openDialogCountChanged();

 private:
  DialogResult _open(const QString& dialog, const QVariantMap& arguments);

  int _nextId = 1;
  QHash<int, DialogResult> _pending;
};

}  // namespace sonavi
