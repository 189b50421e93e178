#include "platform/secretbox_protection.h"

#include <sodium.h>

#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace sonavi {

SecretboxProtection::SecretboxProtection(KeyProvider keyProvider) : _keyProvider(std::move(keyProvider)) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

const QByteArray& SecretboxProtection::key() {
  if (_key.isEmpty()) {
    QByteArray k = _keyProvider();
    if (k.size() != crypto_secretbox_KEYBYTES) throw std::runtime_error("token key has the wrong size");
    _key = k;
  }
  return _key;
}

QByteArray SecretboxProtection::protect(const QByteArray& plain) {
  const QByteArray& k = key();
  QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), Qt::Uninitialized);
  auto* nonce = reinterpret_cast<unsigned char*>(out.data());
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.constData()),
                        static_cast<unsigned long long>(plain.size()), nonce,
                        reinterpret_cast<const unsigned char*>(k.constData()));
  return out;
}

std::optional<QByteArray> SecretboxProtection::unprotect(const QByteArray& data) {
  if (data.size() < static_cast<qsizetype>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)) return std::nullopt;
  QByteArray k;
  try {
    k = key();
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const auto* nonce = reinterpret_cast<const unsigned char*>(data.constData());
  const qsizetype sealed = data.size() - crypto_secretbox_NONCEBYTES;
  QByteArray plain(sealed - crypto_secretbox_MACBYTES, Qt::Uninitialized);
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                 static_cast<unsigned long long>(sealed), nonce,
                                 reinterpret_cast<const unsigned char*>(k.constData())) != 0) {
    return std::nullopt;
  }
  return plain;
}

QByteArray SecretboxProtection::randomKey() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
  QByteArray k(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
  randombytes_buf(k.data(), static_cast<size_t>(k.size()));
  return k;
}

QByteArray SecretboxProtection::keyFromFile(const QString& path) {
  QFile f(path);
  if (f.exists()) {
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read the token key file");
    QByteArray k = f.readAll();
    if (k.size() == crypto_secretbox_KEYBYTES) return k;
    throw std::runtime_error("the token key file is damaged");
  }
  const QByteArray k = randomKey();
  // Create with owner-only permissions before any byte of the key is written.
  if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
      f.write(k) != k.size() || !f.flush()) {
    throw std::runtime_error("cannot write the token key file");
  }
  return k;
}

}  // namespace sonavi
