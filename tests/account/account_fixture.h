#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "service_process.h"
#include "support/client_connections.h"
#include "services/cloud/api_client.h"
#include "services/cloud/auth_service.h"
#include "services/cloud/service_url.h"
#include "support/await_task.h"
#include "support/fake_dialog_host.h"
#include "support/store_fixture.h"

namespace sonavi::test {

// Runs a flow to its end on the test's own event loop and passes on its error.
inline void run(QCoro::Task<> task) { await(std::move(task)); }

// Runs the event loop until `done` holds or twenty seconds pass; whether it held.
inline bool spinUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > 20000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// A temporary store, a fresh reference service on a free loopback port with
// printed login codes, and the API client pointed at it.
class AccountTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    _service = std::make_unique<service::test::ServiceProcess>(_serviceDir.path(), serviceArgs());
    ServiceUrl::set(QString::fromStdString(_service->baseUrl()));
    ApiClient::instance().resetConnection();
  }
  void TearDown() override {
    stopService();
    StoreTest::TearDown();
  }
  // Stops the service. The client's idle keep-alive connections are closed
  // first: the service would otherwise wait for them to time out (5 s).
  void stopService() {
    closeClientConnections();
    _service.reset();
  }
  virtual std::vector<std::string> serviceArgs() const { return {"--dev"}; }

  service::test::ServiceProcess& service() { return *_service; }
  // The login code the service printed for the address.
  QString codeFor(const QString& email) { return QString::fromStdString(_service->waitForCode(email.toStdString())); }
  // Logs this client in through AuthService with a printed code.
  void logIn(const QString& email, const QString& deviceName = QStringLiteral("desk-7 (Windows)")) {
    run(AuthService::instance().sendCode(email));
    run(AuthService::instance().login(email, codeFor(email), deviceName));
    ASSERT_TRUE(AuthService::instance().isLoggedIn());
  }
  // Another device of the same account, logged in over plain HTTP.
  service::test::Login otherDevice(const QString& email, const std::string& name) {
    return service::test::loginAs(*_service, email.toStdString(), name);
  }

  FakeDialogHost _host;
  service::test::TempDir _serviceDir;
  std::unique_ptr<service::test::ServiceProcess> _service;
};

}  // namespace sonavi::test
