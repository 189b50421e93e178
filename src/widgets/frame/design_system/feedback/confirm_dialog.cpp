/*
 * Packs the texts and the flag into one request and returns the host's task directly; being no
 * coroutine itself, it can move its parameters out before the task is awaited.
 */
#include "widgets/frame/design_system/feedback/confirm_dialog.h"

namespace sonavi {

QCoro::Task<std::optional<bool>> ConfirmDialog::show(DialogHost& host, QString title, QString message,
                                                     QString confirmText, QString cancelText, bool isDestructive) {
  ConfirmRequest request;
  request.title = std::move(title);
  request.message = std::move(message);
  request.confirmText = std::move(confirmText);
  request.cancelText = std::move(cancelText);
  request.isDestructive = isDestructive;
  return host.confirm(std::move(request));
}

}  // namespace sonavi
