#pragma once

#include <functional>

#include "platform/data_protection.h"

namespace sonavi {

// libsodium secretbox (XSalsa20-Poly1305): nonce followed by the sealed bytes.
// The 32-byte key comes from keyProvider on first use.
class SecretboxProtection : public DataProtection {
 public:
  using KeyProvider = std::function<QByteArray()>;
  explicit SecretboxProtection(KeyProvider keyProvider);

  QByteArray protect(const QByteArray& plain) override;
  std::optional<QByteArray> unprotect(const QByteArray& data) override;

  // Reads the key file, creating it (mode 0600) with a random key when missing.
  static QByteArray keyFromFile(const QString& path);
  static QByteArray randomKey();

 private:
  const QByteArray& key();

  KeyProvider _keyProvider;
  QByteArray _key;
};

}  // namespace sonavi
