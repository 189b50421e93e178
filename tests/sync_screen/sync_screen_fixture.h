#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUuid>
#include <exception>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

#include "audio/audio_test_support.h"
#include "models/app_settings.h"
#include "models/audio_file.h"
#include "models/folder.h"
#include "screens/library/oss_audio_transfer.h"
#include "screens/sync/sync_page.h"
#include "platform/secretbox_protection.h"
#include "platform/wake_lock.h"
#include "providers/audio_provider.h"
#include "service_process.h"
#include "services/audio/audio_service.h"
#include "services/cloud/api_client.h"
#include "services/cloud/auth_service.h"
#include "services/cloud/cloud_paths.h"
#include "services/cloud/service_url.h"
#include "services/storage/hive_lifecycle_service.h"
#include "services/storage/storage_service.h"
#include "support/await_task.h"
#include "support/client_connections.h"
#include "support/fake_dialog_host.h"
#include "support/temp_dir.h"
#include "utils/date_utils.h"

namespace sonavi::test {

namespace svc = sonavi::service::test;

// A wake lock that remembers how it was held.
class RecordingWakeLock : public WakeLock {
 public:
  void enable() override {
    ++enables;
    ++held;
  }
  void disable() override {
    ++disables;
    --held;
  }
  int enables = 0;
  int disables = 0;
  int held = 0;
};

// Runs a flow to its end on the test's own event loop and passes on its error.
inline void run(QCoro::Task<> task) { await(std::move(task)); }

// Runs the event loop until `done` holds or twenty seconds pass; whether it held.
inline bool spinUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > 20000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Two devices of one account, each a data directory of its own, and a fresh
// reference service on loopback with printed login codes. One device's
// boxes are open at a time, as in one app instance; the sync screen state
// under test works on whichever is open.
class SyncScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _service = std::make_unique<svc::ServiceProcess>(_serviceDir.path(), std::vector<std::string>{"--dev"});
    ServiceUrl::set(QString::fromStdString(_service->baseUrl()));
    ApiClient::instance().resetConnection();
    _wakeLock = std::make_shared<RecordingWakeLock>();
    setWakeLock(_wakeLock);
    _audioService = std::make_unique<AudioService>(std::make_unique<FakeAudioPlayer>());
    _audio = std::make_unique<AudioProvider>(*_audioService);
    open(_deviceA);
  }
  void TearDown() override {
    _page.reset();
    close();
    _audio.reset();
    _audioService.reset();
    setWakeLock(nullptr);
    closeClientConnections();
    _service.reset();
  }

  // Opens a device's boxes and makes its folder the documents directory.
  void open(const TempDir& device) {
    close();
    StorageService::instance().setDataProtection(SecretboxProtection::withKeyFile(device.file(QStringLiteral("token.key"))));
    _hive = std::make_unique<HiveLifecycleService>();
    _hive->initHive(device.path());
    StorageService::instance().init(_hive->store());
    CloudPaths::setDocumentsDirectory(device.path());
  }
  void close() {
    if (_hive) _hive->closeAll();
    _hive.reset();
  }
  StorageService& storage() { return StorageService::instance(); }

  // Logs the open device in through AuthService with the printed code.
  void logIn() {
    run(AuthService::instance().sendCode(kEmail));
    const QString code = QString::fromStdString(_service->waitForCode(kEmail.toStdString()));
    run(AuthService::instance().login(kEmail, code, QStringLiteral("desk-7 (Windows)")));
    ASSERT_TRUE(AuthService::instance().isLoggedIn());
  }
  // Both devices run on this machine, and the service knows a machine by its
  // fingerprint; the second device logs in with a fingerprint of its own,
  // and its login is stored as the login screen stores one.
  void logInAsOtherMachine() {
    const svc::Login login =
        svc::loginAs(*_service, kEmail.toStdString(), "PC-02 (Linux)", std::string("fingerprint-of-device-b"));
    ASSERT_FALSE(login.token.empty());
    auto settings = storage().getSettings();
    settings->token = QString::fromStdString(login.token);
    settings->userId = QString::fromStdString(login.userId);
    settings->deviceId = QString::fromStdString(login.deviceId);
    settings->userEmail = kEmail;
    settings->lastSyncAtByTable.reset();
    storage().saveSettings(settings);
  }
  // Makes the next calls of a service path fail or wait.
  void fault(const svc::Json& body) {
    svc::ApiSession api(*_service);
    const auto answer = api.post("/__test/fault", body);
    ASSERT_TRUE(answer && answer->status == 200);
  }

  std::shared_ptr<Folder> addFolder(const QString& name) {
    auto folder = std::make_shared<Folder>();
    folder->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    folder->name = name;
    folder->createdAt = AppDateUtils::now();
    folder->updatedAt = AppDateUtils::now();
    storage().addFolder(folder);
    return folder;
  }
  // An imported audio file of the user's own: its copy in the documents
  // directory, storage type external, not uploaded.
  std::shared_ptr<AudioFile> addOwnFile(const TempDir& device, const Folder& folder, const QString& name,
                                        const QByteArray& bytes) {
    const QString dir = device.path() + QStringLiteral("/sync/") + folder.name;
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name;
    writeAll(path, bytes);
    auto file = std::make_shared<AudioFile>();
    file->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    file->folderId = folder.id;
    file->fileName = name;
    file->filePath = path;
    file->duration = 12;
    file->storageType = StorageType::external;
    file->createdAt = AppDateUtils::now();
    file->updatedAt = AppDateUtils::now();
    storage().addAudioFile(file);
    return file;
  }

  // A new screen state over the open device, as the window builds it.
  SyncPageState& openPage() {
    _page = std::make_unique<SyncPageState>();
    _page->setDialogHost(&_host);
    _page->setTransfer(&OssAudioTransfer::instance());
    _page->setAudioProvider(_audio.get());
    return *_page;
  }

  static inline const QString kEmail = QStringLiteral("learner@example.com");

  svc::TempDir _serviceDir;
  std::unique_ptr<svc::ServiceProcess> _service;
  TempDir _deviceA;
  TempDir _deviceB;
  std::unique_ptr<HiveLifecycleService> _hive;
  std::shared_ptr<RecordingWakeLock> _wakeLock;
  std::unique_ptr<AudioService> _audioService;
  std::unique_ptr<AudioProvider> _audio;
  FakeDialogHost _host;
  std::unique_ptr<SyncPageState> _page;
};

}  // namespace sonavi::test
