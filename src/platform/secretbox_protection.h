#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/data_protection.h"
#include "platform/token_key_source.h"

namespace sonavi {

// libsodium secretbox (XSalsa20-Poly1305): nonce followed by the sealed bytes.
// Keys come from the key source on first use; a source that has no key now
// is asked again at the next use.
class SecretboxProtection : public DataProtection {
 public:
  explicit SecretboxProtection(std::shared_ptr<TokenKeySource> keys);
  // A key file alone: the key is read from it, made when missing or damaged.
  static std::shared_ptr<SecretboxProtection> withKeyFile(const QString& path);

  QByteArray protect(const QByteArray& plain) override;
  std::optional<QByteArray> unprotect(const QByteArray& data) override;

  static QByteArray randomKey();

 private:
  std::shared_ptr<TokenKeySource> _keys;
  QByteArray _sealingKey;
  std::vector<QByteArray> _openingKeys;
};

}  // namespace sonavi
