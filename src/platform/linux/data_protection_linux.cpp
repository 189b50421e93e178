#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include "platform/keyring.h"
#include "platform/secretbox_protection.h"

namespace sonavi {

namespace {

const QString kService = QStringLiteral("Sonavi");
constexpr int kKeyringWaitMs = 5000;

// Whether this session has a keyring service at all: one running or one the
// bus can start. Without a session bus there is none.
bool keyringServiceExists() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  const QStringList names = {QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                             QStringLiteral("org.kde.kwalletd5"), QStringLiteral("org.kde.kwalletd")};
  for (const QString& name : names) {
    if (bus.interface()->isServiceRegistered(name).value()) return true;
  }
  const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
  if (!activatable.isValid()) return true;  // the bus did not say: count the keyring as there
  for (const QString& name : names) {
    if (activatable.value().contains(name)) return true;
  }
  return false;
}

// The desktop keyring through QtKeychain (Secret Service, KWallet).
class SystemKeyring : public Keyring {
 public:
  Answer read(const QString& name) override {
    QKeychain::ReadPasswordJob job(kService);
    job.setAutoDelete(false);
    job.setKey(name);
    Answer a = run(job);
    if (a.status == Status::ok) a.data = job.binaryData();
    return a;
  }

  Answer write(const QString& name, const QByteArray& data) override {
    QKeychain::WritePasswordJob job(kService);
    job.setAutoDelete(false);
    job.setKey(name);
    job.setBinaryData(data);
    return run(job);
  }

 private:
  // Runs a keyring job to its end, or gives up after a few seconds (an
  // unlock prompt may be open).
  static Answer run(QKeychain::Job& job) {
    if (!keyringServiceExists()) return {Status::noService, {}, QStringLiteral("no keyring service in this session")};
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
      finished = true;
      loop.quit();
    });
    QTimer::singleShot(kKeyringWaitMs, &loop, &QEventLoop::quit);
    job.start();
    if (!finished) loop.exec();
    Answer a;
    if (!finished) {
      a.status = Status::unavailable;
      a.detail = QStringLiteral("no answer within %1 s").arg(kKeyringWaitMs / 1000);
      return a;
    }
    a.detail = job.errorString();
    switch (job.error()) {
      case QKeychain::NoError: a.status = Status::ok; break;
      case QKeychain::EntryNotFound: a.status = Status::notFound; break;
      case QKeychain::NoBackendAvailable:
      case QKeychain::NotImplemented: a.status = Status::noService; break;
      default: a.status = Status::unavailable; break;
    }
    return a;
  }
};

}  // namespace

std::shared_ptr<DataProtection> createPlatformDataProtection(const QString& dataDir) {
  const TokenKeyFile keyFile(QDir(dataDir).filePath(QStringLiteral("token.key")));
  return std::make_shared<SecretboxProtection>(
      std::make_shared<KeyringKeySource>(std::make_shared<SystemKeyring>(), keyFile));
}

}  // namespace sonavi
