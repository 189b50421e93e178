#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <exception>
#include <optional>
#include <stdexcept>
#include <qcoro/qcorotask.h>

#include "widgets/shared/screen_flow.h"

namespace sonavi::test {

namespace detail {
template <typename T>
QCoro::Task<> runInto(QCoro::Task<T> task, QEventLoop& loop, bool& done, std::optional<T>& result,
                      std::exception_ptr& error) {
  try {
    result.emplace(co_await std::move(task));
  } catch (...) {
    error = std::current_exception();
  }
  done = true;
  loop.quit();
}
inline QCoro::Task<> runVoid(QCoro::Task<> task, QEventLoop& loop, bool& done, std::exception_ptr& error) {
  try {
    co_await std::move(task);
  } catch (...) {
    error = std::current_exception();
  }
  done = true;
  loop.quit();
}
// Ends the test's loop when a task hangs, so a hang is a failure and not a stuck run.
inline void guardLoop(QTimer& guard, QEventLoop& loop) {
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
  guard.start(60000);
}
}  // namespace detail

// Runs a task to its end in the test's own event loop (the code under test
// never spins one) and passes on its error; QCoro's waitFor never returns when
// the task throws. Gives up after a minute.
template <typename T>
T await(QCoro::Task<T> task) {
  QEventLoop loop;
  bool done = false;
  std::optional<T> result;
  std::exception_ptr error;
  QTimer guard;
  detail::guardLoop(guard, loop);
  auto runner = detail::runInto(std::move(task), loop, done, result, error);
  if (!done) loop.exec();
  if (!done) throw std::runtime_error("the task did not finish within a minute");
  if (error) std::rethrow_exception(error);
  return std::move(*result);
}
inline void await(QCoro::Task<> task) {
  QEventLoop loop;
  bool done = false;
  std::exception_ptr error;
  QTimer guard;
  detail::guardLoop(guard, loop);
  auto runner = detail::runVoid(std::move(task), loop, done, error);
  if (!done) loop.exec();
  if (!done) throw std::runtime_error("the task did not finish within a minute");
  if (error) std::rethrow_exception(error);
}

// A screen's flow, run like a task. A flow whose screen closed during a wait
// ends with ScreenClosed.
template <typename T>
T await(ScreenFlow<T> flow) {
  return await(asTask(std::move(flow)));
}
inline void await(ScreenFlow<> flow) { await(asTask(std::move(flow))); }

}  // namespace sonavi::test
