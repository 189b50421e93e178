/*
 * Seals and opens byte strings with libsodium's secretbox, under keys fetched from a source and
 * then kept in memory. Sealing settles on one key and puts it first in the list that opening tries
 * in order; opening asks the source only while that list is empty. The caches have no lock, so
 * calls on one object must not overlap.
 */
#include "platform/secretbox_protection.h"

#include <sodium.h>

#include <stdexcept>

namespace sonavi {

namespace {
void initSodium() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}
}  // namespace

SecretboxProtection::SecretboxProtection(std::shared_ptr<TokenKeySource> keys) : _keys(std::move(keys)) { initSodium(); }

std::shared_ptr<SecretboxProtection> SecretboxProtection::withKeyFile(const QString& path) {
  return std::make_shared<SecretboxProtection>(std::make_shared<KeyFileSource>(TokenKeyFile(path)));
}

QByteArray SecretboxProtection::protect(const QByteArray& plain) {
  if (_sealingKey.isEmpty()) {
    QByteArray k = _keys->keyForSealing();
    // Checked before caching, so a key of the wrong size is not kept for later calls.
    if (k.size() != crypto_secretbox_KEYBYTES) throw std::runtime_error("token key has the wrong size");
    _sealingKey = k;
    // What is sealed from now on opens with this key first.
    std::erase(_openingKeys, k);
    _openingKeys.insert(_openingKeys.begin(), k);
  }
  // Nonce, then tag and ciphertext: 24 + 16 bytes on top of the text, so 10 bytes seal to 50.
  QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), Qt::Uninitialized);
  auto* nonce = reinterpret_cast<unsigned char*>(out.data());
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.constData()),
                        static_cast<unsigned long long>(plain.size()), nonce,
                        reinterpret_cast<const unsigned char*>(_sealingKey.constData()));
  return out;
}

std::optional<QByteArray> SecretboxProtection::unprotect(const QByteArray& data) {
  // Below 40 bytes the sizes computed further down would go negative; exactly 40 is a sealed empty
  // text.
  if (data.size() < static_cast<qsizetype>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)) return std::nullopt;
  if (_openingKeys.empty()) {
    // A source that throws leaves the list empty, so the next call asks it again.
    try {
      for (const QByteArray& k : _keys->keysForOpening()) {
        if (k.size() == crypto_secretbox_KEYBYTES) _openingKeys.push_back(k);
      }
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  const auto* nonce = reinterpret_cast<const unsigned char*>(data.constData());
  const qsizetype sealed = data.size() - crypto_secretbox_NONCEBYTES;
  QByteArray plain(sealed - crypto_secretbox_MACBYTES, Qt::Uninitialized);
  for (const QByteArray& k : _openingKeys) {
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(sealed), nonce,
                                   reinterpret_cast<const unsigned char*>(k.constData())) == 0) {
      return plain;
    }
  }
  return std::nullopt;
}

QByteArray SecretboxProtection::randomKey() {
  // Static, so it can run before any constructor has initialised libsodium; repeating that is
  // harmless.
  initSodium();
  QByteArray k(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
  randombytes_buf(k.data(), static_cast<size_t>(k.size()));
  return k;
}

}  // namespace sonavi
