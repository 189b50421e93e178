#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <chrono>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "widgets/shared/dialog_host.h"
#include "widgets/shared/dialog_result.h"

namespace sonavi::test {

// A scripted DialogHost for screen state tests: records every dialog and
// snack bar, and answers from its script. Scripted answers come back at
// once; with holdAnswers set, each dialog stays open until release() (the
// state may be destroyed meanwhile). A dialog with no scripted answer is
// answered as dismissed.
class FakeDialogHost : public DialogHost {
 public:
  struct Shown {
    QString dialog;
    QVariantMap arguments;
  };

  std::vector<ConfirmRequest> confirms;
  std::vector<Shown> dialogs;
  std::vector<std::pair<QString, std::chrono::milliseconds>> snackBars;

  std::deque<std::optional<bool>> confirmAnswers;
  std::deque<QVariant> dialogAnswers;
  bool holdAnswers = false;

  QCoro::Task<std::optional<bool>> confirm(ConfirmRequest request) override {
    confirms.push_back(request);
    if (holdAnswers) co_return toConfirmAnswer(co_await _hold());
    if (confirmAnswers.empty()) co_return std::nullopt;
    const std::optional<bool> answer = confirmAnswers.front();
    confirmAnswers.pop_front();
    co_return answer;
  }

  QCoro::Task<QVariant> showDialog(QString dialog, QVariantMap arguments) override {
    dialogs.push_back({dialog, arguments});
    if (holdAnswers) co_return co_await _hold();
    if (dialogAnswers.empty()) co_return QVariant();
    QVariant answer = dialogAnswers.front();
    dialogAnswers.pop_front();
    co_return answer;
  }

  void showSnackBar(const QString& text, std::chrono::milliseconds duration = kDefaultSnackBarDuration) override {
    snackBars.emplace_back(text, duration);
  }

  // Answers the oldest held dialog (an invalid QVariant = dismissed). The
  // waiting coroutine resumes from the event loop.
  void release(const QVariant& value) {
    if (_held.empty()) return;
    DialogResult result = _held.front();
    _held.pop_front();
    result.complete(value);
  }
  std::size_t heldCount() const { return _held.size(); }

 private:
  DialogResult _hold() {
    DialogResult result;
    _held.push_back(result);
    return result;
  }
  std::deque<DialogResult> _held;
};

}  // namespace sonavi::test
