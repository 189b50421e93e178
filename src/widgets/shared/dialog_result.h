#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QVariant>
#include <coroutine>
#include <memory>
#include <optional>

namespace sonavi {

// The answer of a modal dialog that a coroutine waits for. The dialog side
// calls complete() once (an invalid QVariant = closed without a choice); the
// waiting coroutine resumes from the event loop, never inside the click
// that answered, so it may safely show the next dialog or close its page.
class DialogResult {
  struct State {
    bool done = false;
    QVariant value;
    std::coroutine_handle<> waiter;
  };

 public:
  DialogResult() : _state(std::make_shared<State>()) {}

  void complete(QVariant value) const {
    if (_state->done) return;
    _state->done = true;
    _state->value = std::move(value);
    if (auto waiter = std::exchange(_state->waiter, nullptr)) resumeLater(waiter);
  }

  struct Awaiter {
    std::shared_ptr<State> state;
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter = handle; }
    QVariant await_resume() const { return state->value; }
  };
  Awaiter operator co_await() const { return Awaiter{_state}; }

 private:
  static void resumeLater(std::coroutine_handle<> handle) {
    if (auto* app = QCoreApplication::instance()) {
      QMetaObject::invokeMethod(app, [handle] { handle.resume(); }, Qt::QueuedConnection);
    } else {
      handle.resume();
    }
  }

  std::shared_ptr<State> _state;
};

// A confirm dialog's answer: true, false, or absent when it was closed another way.
inline std::optional<bool> toConfirmAnswer(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  return value.toBool();
}

}  // namespace sonavi
