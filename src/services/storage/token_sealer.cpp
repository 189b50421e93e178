/*
 * Converts the login token between its plain form and the marked, protected text kept in the
 * settings. openInto fills the plain token and keeps a copy in storedTokenPlain; sealInto compares
 * the token with that copy, so an unchanged token keeps its sealed text and is not protected
 * again. An absent or empty token is stored as it is.
 */
#include "services/storage/token_sealer.h"

#include <QDebug>

#include "models/app_settings.h"
#include "platform/data_protection.h"
#include "store/box_errors.h"

namespace sonavi {

QString TokenSealer::seal(const QString& token) const {
  if (!_protection) throw BoxError("No data protection is set up; the login token cannot be stored.");
  try {
    return kProtectedMarker + QString::fromLatin1(_protection->protect(token.toUtf8()).toBase64());
  } catch (const std::exception& e) {
    throw BoxError(std::string("The login token cannot be protected: ") + e.what());
  }
}

std::optional<QString> TokenSealer::open(const QString& stored) const {
  if (!stored.startsWith(kProtectedMarker)) return stored;
  if (_protection) {
    const QByteArray sealed = QByteArray::fromBase64(stored.mid(kProtectedMarker.size()).toLatin1());
    if (auto plain = _protection->unprotect(sealed)) return QString::fromUtf8(*plain);
  }
  qDebug().noquote() << "[StorageService] 登录令牌无法解密，需要重新登录";
  return std::nullopt;
}

void TokenSealer::openInto(AppSettings& s) const {
  // A filled storedTokenPlain means the token was opened before; opening it again would overwrite
  // a token changed since.
  if (!s.storedToken || s.storedTokenPlain) return;
  s.token = open(*s.storedToken);
  s.storedTokenPlain = s.token;
}

void TokenSealer::sealInto(AppSettings& s) const {
  if (!s.token || s.token->isEmpty()) {
    s.storedToken = s.token;
    s.storedTokenPlain = s.token;
    return;
  }
  const bool sealed = s.storedToken && s.storedToken->startsWith(kProtectedMarker);
  if (sealed && s.storedTokenPlain == s.token) return;
  try {
    // seal() runs before either field is assigned, so when it throws both still hold their old
    // values, which the handler below compares.
    s.storedToken = seal(*s.token);
    s.storedTokenPlain = s.token;
  } catch (const BoxError& e) {
    // An older version's plain token that cannot be sealed right now stays
    // as it was; any other token is not stored without its seal.
    if (s.storedToken == s.token && !sealed) {
      qDebug().noquote() << "[StorageService] the stored token stays as it was:" << e.what();
      return;
    }
    throw;
  }
}

}  // namespace sonavi
