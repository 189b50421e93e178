#include "platform/token_key_source.h"

#include <sodium.h>

#include <QDebug>
#include <QFile>
#include <stdexcept>

#include "platform/secretbox_protection.h"

namespace sonavi {

namespace {

std::optional<QByteArray> keyringKey(const Keyring::Answer& a) {
  const QByteArray k = QByteArray::fromBase64(a.data);
  if (k.size() != crypto_secretbox_KEYBYTES) return std::nullopt;
  return k;
}

}  // namespace

std::vector<QByteArray> KeyFileSource::keysForOpening() {
  if (auto k = _file.read()) return {*k};
  return {};
}

QByteArray KeyFileSource::keyForSealing() {
  if (auto k = _file.read()) return *k;
  // Missing, or damaged (a short file after a power cut): whatever it sealed
  // cannot be opened any more, so a fresh key takes its place.
  const QByteArray k = SecretboxProtection::randomKey();
  _file.write(k);
  return k;
}

void KeyringKeySource::logSource(const QString& text) {
  if (text == _lastLogged) return;
  _lastLogged = text;
  qDebug().noquote() << "[DataProtection]" << text;
}

bool KeyringKeySource::moveFileKeyToKeyring(const QByteArray& key) {
  if (_keyring->write(kKeyName, key.toBase64()).status != Keyring::Status::ok) return false;
  const Keyring::Answer back = _keyring->read(kKeyName);
  if (back.status != Keyring::Status::ok || keyringKey(back) != key) return false;
  QFile::remove(_file.path());
  logSource(QStringLiteral("token key moved from the key file into the system keyring"));
  return true;
}

std::vector<QByteArray> KeyringKeySource::keysForOpening() {
  const Keyring::Answer a = _keyring->read(kKeyName);
  const std::optional<QByteArray> fileKey = _file.read();
  switch (a.status) {
    case Keyring::Status::ok: {
      std::vector<QByteArray> keys;
      if (auto k = keyringKey(a)) keys.push_back(*k);
      // A key file left from a time without a keyring may have sealed the token.
      if (fileKey && (keys.empty() || keys.front() != *fileKey)) keys.push_back(*fileKey);
      logSource(QStringLiteral("token key: system keyring"));
      return keys;
    }
    case Keyring::Status::notFound:
      if (fileKey) {
        moveFileKeyToKeyring(*fileKey);
        return {*fileKey};
      }
      logSource(QStringLiteral("token key: system keyring (no key stored yet)"));
      return {};
    case Keyring::Status::noService:
      logSource(QStringLiteral("token key: key file %1 (no system keyring on this system)").arg(_file.path()));
      if (fileKey) return {*fileKey};
      return {};
    case Keyring::Status::unavailable:
      logSource(QStringLiteral("token key: the system keyring did not answer (%1); asked again at the next use")
                    .arg(a.detail));
      if (fileKey) return {*fileKey};
      return {};
  }
  return {};
}

QByteArray KeyringKeySource::keyForSealing() {
  const Keyring::Answer a = _keyring->read(kKeyName);
  switch (a.status) {
    case Keyring::Status::ok:
      if (auto k = keyringKey(a)) return *k;
      [[fallthrough]];  // a damaged entry is replaced like a missing one
    case Keyring::Status::notFound: {
      if (auto fileKey = _file.read()) {
        moveFileKeyToKeyring(*fileKey);
        return *fileKey;
      }
      const QByteArray k = SecretboxProtection::randomKey();
      const Keyring::Answer w = _keyring->write(kKeyName, k.toBase64());
      if (w.status != Keyring::Status::ok) {
        throw std::runtime_error("the system keyring did not store the token key: " + w.detail.toStdString());
      }
      logSource(QStringLiteral("token key: system keyring (new key stored)"));
      return k;
    }
    case Keyring::Status::noService:
      logSource(QStringLiteral("token key: key file %1 (no system keyring on this system)").arg(_file.path()));
      return KeyFileSource(_file).keyForSealing();
    case Keyring::Status::unavailable:
      // A key file made when there was no keyring keeps sealing until the
      // keyring answers; none is made for a keyring that is only slow.
      if (auto fileKey = _file.read()) return *fileKey;
      logSource(QStringLiteral("token key: the system keyring did not answer (%1); asked again at the next use")
                    .arg(a.detail));
      throw std::runtime_error("the system keyring did not answer: " + a.detail.toStdString());
  }
  throw std::runtime_error("the token key cannot be had");
}

}  // namespace sonavi
