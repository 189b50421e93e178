#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>
#include <exception>
#include <functional>
#include <optional>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "platform/device_info.h"
#include "services/cloud/api_client.h"
#include "scripted_server.h"
#include "support/store_fixture.h"

namespace sonavi::test {

// Every debug line of the process, also passed on to stderr.
class LogLines {
 public:
  static void install();
  static QStringList& all();
  static bool contains(const QString& text);
  static int countContaining(const QString& text);
  static void clear() { all().clear(); }
};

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
}  // namespace detail

// Runs a task to its end (the test's own loop; the code under test never
// spins one) and passes on its error. Gives up after a minute.
template <typename T>
T await(QCoro::Task<T> task) {
  QEventLoop loop;
  bool done = false;
  std::optional<T> result;
  std::exception_ptr error;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
  guard.start(60000);
  auto runner = detail::runInto(std::move(task), loop, done, result, error);
  if (!done) loop.exec();
  if (!done) throw std::runtime_error("the task did not finish within a minute");
  if (error) std::rethrow_exception(error);
  return std::move(*result);
}
void await(QCoro::Task<> task);

// The error a task fails with; fails the test when it succeeds.
template <typename E, typename T>
E awaitError(QCoro::Task<T> task) {
  try {
    await(std::move(task));
  } catch (const E& e) {
    return e;
  }
  throw std::runtime_error("the task did not fail with the expected error type");
}

// Runs the event loop for a while.
void spin(int ms);
// Runs the event loop until `done` holds or ten seconds pass; whether it held.
bool spinUntil(const std::function<bool()>& done);

// Device information the test decides.
class FakeDeviceInfo : public DeviceInfo {
 public:
  std::optional<QString> name = QStringLiteral("desk-7");
  std::optional<QString> environment;
  QString fingerprint = QStringLiteral("4c1e9d2a-77aa-4b0e-9f1c-2b3d4e5f6a7b");
  QString computerName() override {
    if (!name) throw std::runtime_error("no computer name");
    return *name;
  }
  std::optional<QString> environmentComputerName() override { return environment; }
  QString systemLabel() override { return QStringLiteral("Windows"); }
  QString machineFingerprint() override { return fingerprint; }
};

// A store in a temporary directory, a scripted server, and the API client
// pointed at it with short time-outs; logged in unless a test says otherwise.
class ApiTest : public StoreTest {
 protected:
  static constexpr const char* kToken = "tok-9f8e7d6c5b4a";
  void SetUp() override;
  void TearDown() override;
  void login(const QString& token = QString::fromLatin1(kToken));
  void logout();
  // Points the API client (and the dictionary client) at another server.
  void pointAt(const QString& url);

  std::unique_ptr<ScriptedServer> _server;
  std::shared_ptr<FakeDeviceInfo> _device;
};

}  // namespace sonavi::test
