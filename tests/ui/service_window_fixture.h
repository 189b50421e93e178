#pragma once

#include <QEventLoop>
#include <QTimer>
#include <memory>

#include "service_process.h"
#include "services/cloud/auth_service.h"
#include "services/cloud/service_url.h"
#include "support/client_connections.h"
#include "window_fixture.h"

namespace sonavi {

// The real window against a fresh reference service on loopback, with a
// login through the code the service prints.
class ServiceWindowTest : public WindowTest {
 protected:
  virtual std::vector<std::string> serviceArgs() const { return {"--dev"}; }
  void SetUp() override {
    _service = std::make_unique<service::test::ServiceProcess>(_serviceDir.path(), serviceArgs());
    ServiceUrl::set(QString::fromStdString(_service->baseUrl()));
    ApiClient::instance().resetConnection();
    WindowTest::SetUp();
  }
  void TearDown() override {
    WindowTest::TearDown();
    test::closeClientConnections();
    _service.reset();
  }

  // Runs a task on a loop of its own; fails the test when it takes over 20 s.
  void finish(QCoro::Task<> task) {
    QEventLoop loop;
    bool done = false;
    auto runner = runInto(std::move(task), &loop, &done);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    if (!done) loop.exec();
    ASSERT_TRUE(done);
  }
  void logIn(const QString& email) {
    finish(AuthService::instance().sendCode(email));
    const QString code = QString::fromStdString(_service->waitForCode(email.toStdString()));
    finish(AuthService::instance().login(email, code, QStringLiteral("desk-7 (Windows)")));
    ASSERT_TRUE(AuthService::instance().isLoggedIn());
  }

  service::test::TempDir _serviceDir;
  std::unique_ptr<service::test::ServiceProcess> _service;

 private:
  static QCoro::Task<> runInto(QCoro::Task<> task, QEventLoop* loop, bool* done) {
    co_await std::move(task);
    *done = true;
    loop->quit();
  }
};

}  // namespace sonavi
