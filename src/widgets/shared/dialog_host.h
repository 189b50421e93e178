#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <chrono>
#include <optional>
#include <qcoro/qcorotask.h>

namespace sonavi {

// What a confirmation dialog shows.
struct ConfirmRequest {
  QString title;
  QString message;
  QString confirmText;
  QString cancelText = QStringLiteral("取消");  // empty: no cancel button
  bool isDestructive = false;
};

inline constexpr std::chrono::milliseconds kDefaultSnackBarDuration{4000};

// Where screen states show their modal dialogs and snack bars. The window
// implements it with QML popups (QmlDialogHost); tests use a scripted fake.
class DialogHost {
 public:
  virtual ~DialogHost() = default;

  // Shows a confirmation dialog; true = confirmed, false = cancelled,
  // absent = closed any other way (backdrop click, window closing).
  virtual QCoro::Task<std::optional<bool>> confirm(ConfirmRequest request) = 0;

  // Shows a screen's own modal dialog: `dialog` names its QML view
  // (qrc:/Sonavi/<dialog>.qml, a popup built on AppDialog) and `arguments`
  // become its `dialogData` property. Completes with the value the dialog
  // closed with, or an invalid QVariant when it was dismissed.
  virtual QCoro::Task<QVariant> showDialog(QString dialog, QVariantMap arguments) = 0;

  // A brief message at the bottom of the window.
  virtual void showSnackBar(const QString& text, std::chrono::milliseconds duration = kDefaultSnackBarDuration) = 0;
};

}  // namespace sonavi
