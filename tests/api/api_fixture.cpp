/*
 * Drives coroutines from plain test code, captures the log and prepares the state the API tests
 * share. await runs a local event loop while a wrapper coroutine records the outcome and quits
 * that loop. ApiTest::SetUp builds on the store fixture, points the client singletons at a new
 * ScriptedServer and then logs in; TearDown searches the log before the base cleans up. The log
 * list and the singletons live as long as the process, so SetUp has to clear or set them again for
 * each test.
 */
#include "api_fixture.h"

#include <QElapsedTimer>
#include <cstdio>

#include "services/cloud/api_client.h"
#include "services/cloud/cloud_paths.h"
#include "services/cloud/ecdict_service.h"
#include "services/cloud/service_url.h"

namespace sonavi::test {

namespace {
void handler(QtMsgType, const QMessageLogContext&, const QString& message) {
  LogLines::all().append(message);
  std::fprintf(stderr, "%s\n", message.toUtf8().constData());
}
}  // namespace

void LogLines::install() { qInstallMessageHandler(&handler); }

QStringList& LogLines::all() {
  static QStringList lines;
  return lines;
}

bool LogLines::contains(const QString& text) { return countContaining(text) > 0; }

int LogLines::countContaining(const QString& text) {
  int n = 0;
  for (const auto& l : all()) n += l.contains(text) ? 1 : 0;
  return n;
}

void await(QCoro::Task<> task) {
  QEventLoop loop;
  bool done = false;
  std::exception_ptr error;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
  guard.start(60000);
  auto runner = detail::runVoid(std::move(task), loop, done, error);
  // A task that never suspends is finished before this line, and its quit() found no running loop
  // to stop. Calling exec() then would wait out the guard's full minute.
  if (!done) loop.exec();
  if (!done) throw std::runtime_error("the task did not finish within a minute");
  if (error) std::rethrow_exception(error);
}

void spin(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool spinUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  // The condition is tested first, so one that already holds returns true without processing any
  // event.
  while (!done()) {
    if (clock.elapsed() > 10000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

void ApiTest::SetUp() {
  StoreTest::SetUp();
  LogLines::clear();
  _device = std::make_shared<FakeDeviceInfo>();
  setDeviceInfo(_device);
  CloudPaths::setDocumentsDirectory(_dir.path());
  _server = std::make_unique<ScriptedServer>();
  ApiClient::instance().setTimeouts({std::chrono::seconds(5), std::chrono::milliseconds(0), std::chrono::seconds(5)});
  pointAt(_server->url());
  EcdictService::instance().http().setTimeouts(
      {std::chrono::seconds(5), std::chrono::seconds(5), std::chrono::seconds(5)});
  login();
}

void ApiTest::TearDown() {
  // Nothing logged may carry a login token or a one-time code of the tests.
  for (const char* secret : {"tok-", "738291", "482913", "501188", "502277", "503366"}) {
    // The prefix "tok-" covers kToken, tok-second and tok-new-1234 at once.
    EXPECT_FALSE(LogLines::contains(QString::fromLatin1(secret))) << secret;
  }
  setDeviceInfo(nullptr);
  StoreTest::TearDown();
}

void ApiTest::pointAt(const QString& url) {
  ServiceUrl::set(url);
  ApiClient::instance().resetConnection();
  EcdictService::instance().http().setBaseUrl(url);
}

void ApiTest::login(const QString& token) {
  auto s = storage().getSettings();
  s->token = token;
  s->userId = QStringLiteral("u-1");
  s->deviceId = QStringLiteral("d-1");
  storage().saveSettings(s);
}

void ApiTest::logout() {
  auto s = storage().getSettings();
  // Only the token goes; userId and deviceId stay, unlike after AuthService's logout.
  s->token.reset();
  storage().saveSettings(s);
}

}  // namespace sonavi::test
