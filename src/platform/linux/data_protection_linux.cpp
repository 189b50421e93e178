#include <qt6keychain/keychain.h>

#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include "platform/secretbox_protection.h"

namespace sonavi {

namespace {

const QString kService = QStringLiteral("Sonavi");
const QString kKeyName = QStringLiteral("token-key");
constexpr int kKeyringWaitMs = 5000;

// Runs a keyring job to its end, or gives up after a few seconds.
bool runJob(QKeychain::Job& job) {
  QEventLoop loop;
  bool finished = false;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
    finished = true;
    loop.quit();
  });
  QTimer::singleShot(kKeyringWaitMs, &loop, &QEventLoop::quit);
  job.start();
  if (!finished) loop.exec();
  return finished && job.error() == QKeychain::NoError;
}

}  // namespace

std::shared_ptr<DataProtection> createPlatformDataProtection(const QString& dataDir) {
  const QString keyFile = QDir(dataDir).filePath(QStringLiteral("token.key"));
  return std::make_shared<SecretboxProtection>([keyFile]() -> QByteArray {
    // A key file made earlier (no keyring at the time) keeps being used.
    if (QFile::exists(keyFile)) return SecretboxProtection::keyFromFile(keyFile);
    QKeychain::ReadPasswordJob read(kService);
    read.setAutoDelete(false);
    read.setKey(kKeyName);
    if (runJob(read)) {
      QByteArray k = QByteArray::fromBase64(read.binaryData());
      if (!k.isEmpty()) return k;
    }
    if (read.error() == QKeychain::EntryNotFound) {
      // The keyring answers but holds no key yet: make one and keep it there.
      QByteArray k = SecretboxProtection::randomKey();
      QKeychain::WritePasswordJob write(kService);
      write.setAutoDelete(false);
      write.setKey(kKeyName);
      write.setBinaryData(k.toBase64());
      if (runJob(write)) return k;
    }
    qDebug().noquote() << "[DataProtection] 系统钥匙串不可用，改用仅当前用户可读的密钥文件";
    return SecretboxProtection::keyFromFile(keyFile);
  });
}

}  // namespace sonavi
