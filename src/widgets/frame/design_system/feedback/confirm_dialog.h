#pragma once

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "widgets/shared/dialog_host.h"

namespace sonavi {

// The confirmation dialog (view: ConfirmDialog.qml).
struct ConfirmDialog {
  // Shows the dialog modally through `host`; true when the confirm button is
  // pressed, false for the cancel button, absent when closed another way.
  // Callers act only on true.
  static QCoro::Task<std::optional<bool>> show(DialogHost& host, QString title, QString message,
                                               QString confirmText, QString cancelText = QStringLiteral("取消"),
                                               bool isDestructive = false);
};

}  // namespace sonavi
