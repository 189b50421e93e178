#pragma once

#include <QByteArray>
#include <memory>
#include <vector>

#include "platform/keyring.h"
#include "platform/token_key_file.h"

namespace sonavi {

// Where the key that seals the login token comes from.
class TokenKeySource {
 public:
  virtual ~TokenKeySource() = default;
  // Keys that may open a sealed token, the one in use first. Creates and
  // replaces nothing; empty when no key can be had now.
  virtual std::vector<QByteArray> keysForOpening() = 0;
  // The key to seal with; stores a fresh one when there is none or only a
  // damaged one. Throws std::runtime_error when no key can be stored now.
  virtual QByteArray keyForSealing() = 0;
};

// A key file alone.
class KeyFileSource : public TokenKeySource {
 public:
  explicit KeyFileSource(TokenKeyFile file) : _file(std::move(file)) {}
  std::vector<QByteArray> keysForOpening() override;
  QByteArray keyForSealing() override;

 private:
  TokenKeyFile _file;
};

// The keyring is the key's home wherever a keyring exists. A key file is used
// only where the system has no keyring service; one made earlier (no keyring
// at the time) is moved into the keyring once the keyring answers. A keyring
// that exists but does not answer now (time-out, locked) is asked again at
// the next use: no key file is made for it.
class KeyringKeySource : public TokenKeySource {
 public:
  KeyringKeySource(std::shared_ptr<Keyring> keyring, TokenKeyFile file)
      : _keyring(std::move(keyring)), _file(std::move(file)) {}
  std::vector<QByteArray> keysForOpening() override;
  QByteArray keyForSealing() override;

  static inline const QString kKeyName = QStringLiteral("token-key");

 private:
  // Stores the key file's key in the keyring; removes the file once the
  // keyring gives the same key back.
  bool moveFileKeyToKeyring(const QByteArray& key);
  void logSource(const QString& text);

  std::shared_ptr<Keyring> _keyring;
  TokenKeyFile _file;
  QString _lastLogged;
};

}  // namespace sonavi
