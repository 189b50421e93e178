#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace sonavi {

// Per-user protection of a secret kept on disk (the login token).
class DataProtection {
 public:
  virtual ~DataProtection() = default;
  // Protected bytes for the plain ones; throws std::runtime_error on failure.
  virtual QByteArray protect(const QByteArray& plain) = 0;
  // The plain bytes, or nothing when they cannot be recovered (another user,
  // a lost key, damaged bytes).
  virtual std::optional<QByteArray> unprotect(const QByteArray& data) = 0;
};

// The operating system's protection: DPAPI on Windows; elsewhere libsodium
// secretbox with a key kept in the desktop keyring or, on a system without a
// keyring service, in a key file in dataDir readable by the user only.
// Creating it touches neither; the key is fetched at the first use.
std::shared_ptr<DataProtection> createPlatformDataProtection(const QString& dataDir);

}  // namespace sonavi
