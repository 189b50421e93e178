// The player against the reference service on loopback, logged in: with the
// fixture recogniser (a known transcript at once), or the Whisper recogniser
// with the tests' tiny model.
#pragma once

#include <QProcess>

#include "player_fixture.h"
#include "service_process.h"
#include "services/cloud/api_client.h"
#include "services/cloud/auth_service.h"
#include "services/cloud/ecdict_service.h"
#include "services/cloud/service_url.h"

namespace sonavi::test {

class PlayerCloudTest : public PlayerTest {
 protected:
  virtual std::vector<std::string> serviceArgs() const {
    return {"--dev", "--recogniser", "fixture", "--asr-delay-ms", "0"};
  }
  void SetUp() override {
    PlayerTest::SetUp();
    _service = std::make_unique<service::test::ServiceProcess>(_serviceDir.path(), serviceArgs());
    const QString url = QString::fromStdString(_service->baseUrl());
    ServiceUrl::set(url);
    ApiClient::instance().resetConnection();
    EcdictService::instance().http().setBaseUrl(url);
    const QString email = QStringLiteral("listener@example.com");
    await(AuthService::instance().sendCode(email));
    const QString code = QString::fromStdString(_service->waitForCode(email.toStdString()));
    await(AuthService::instance().login(email, code, QStringLiteral("desk-7 (Linux)")));
    ASSERT_TRUE(AuthService::instance().isLoggedIn());
  }
  void TearDown() override {
    PlayerTest::TearDown();
    _service.reset();
  }
  service::test::TempDir _serviceDir;
  std::unique_ptr<service::test::ServiceProcess> _service;
};

// Real speech: the recognised sentences come with their words' times, and the app stores them.
class PlayerSpeechTest : public PlayerCloudTest {
 protected:
  std::vector<std::string> serviceArgs() const override {
    return {"--dev", "--recogniser", "whisper", "--asr-model", "tiny", "--asr-threads", "2"};
  }
};

// Runs a program without a shell; true when it ends with 0.
inline bool runs(const QString& program, const QStringList& args) {
  QProcess process;
  process.start(program, args);
  return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace sonavi::test
