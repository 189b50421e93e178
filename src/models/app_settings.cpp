#include "models/app_settings.h"

#include <QDebug>

#include "platform/data_protection.h"
#include "store/box_errors.h"

namespace sonavi {

namespace {
std::shared_ptr<DataProtection>& protection() {
  static std::shared_ptr<DataProtection> p;
  return p;
}
}  // namespace

void AppSettings::setDataProtection(std::shared_ptr<DataProtection> p) { protection() = std::move(p); }

QString AppSettings::protectToken(const QString& token) {
  if (!protection()) throw BoxError("No data protection is set up; the login token cannot be stored.");
  try {
    return kProtectedMarker + QString::fromLatin1(protection()->protect(token.toUtf8()).toBase64());
  } catch (const BoxError&) {
    throw;
  } catch (const std::exception& e) {
    throw BoxError(std::string("The login token cannot be protected: ") + e.what());
  }
}

std::optional<QString> AppSettings::unprotectToken(const QString& stored) {
  if (!stored.startsWith(kProtectedMarker)) return stored;
  if (protection()) {
    const QByteArray sealed = QByteArray::fromBase64(stored.mid(kProtectedMarker.size()).toLatin1());
    if (auto plain = protection()->unprotect(sealed)) return QString::fromUtf8(*plain);
  }
  qDebug().noquote() << "[AppSettings] 登录令牌无法解密，需要重新登录";
  return std::nullopt;
}

std::shared_ptr<AppSettings> AppSettings::decode(const FieldSet& f) {
  auto r = std::make_shared<AppSettings>();
  r->minSentenceDuration = f.real(3);
  r->skipNonConversation = f.flag(4);
  r->playMode = f.flag(8);
  if (auto stored = f.optText(11)) r->token = unprotectToken(*stored);
  r->userId = f.optText(12);
  r->deviceId = f.optText(13);
  r->lastSyncAtByTable = f.optTextMap(14);
  r->currentGroupId = f.optText(15);
  r->reservedFlag = f.flag(16);
  r->userEmail = f.optText(17);
  r->userCreatedAt = f.optTime(18);
  r->syncDataVersion = f.integer(19);
  r->folderLoopModes = f.optTextMap(20);
  return r;
}

void AppSettings::encode(BinaryWriter& w) const {
  w.writeByte(13);
  w.writeByte(3); w.writeReal(minSentenceDuration);
  w.writeByte(4); w.writeBool(skipNonConversation);
  w.writeByte(8); w.writeBool(playMode);
  w.writeByte(11);
  if (token) w.writeText(protectToken(*token)); else w.writeNull();
  w.writeByte(12); writeOptText(w, userId);
  w.writeByte(13); writeOptText(w, deviceId);
  w.writeByte(14); writeOptTextMap(w, lastSyncAtByTable);
  w.writeByte(15); writeOptText(w, currentGroupId);
  w.writeByte(16); w.writeBool(reservedFlag);
  w.writeByte(17); writeOptText(w, userEmail);
  w.writeByte(18); writeOptTime(w, userCreatedAt);
  w.writeByte(19); w.writeInt(syncDataVersion);
  w.writeByte(20); writeOptTextMap(w, folderLoopModes);
}

}  // namespace sonavi
