#include "models/app_settings.h"

namespace sonavi {

std::shared_ptr<AppSettings> AppSettings::decode(const FieldSet& f) {
  auto r = std::make_shared<AppSettings>();
  r->minSentenceDuration = f.real(3);
  r->skipNonConversation = f.flag(4);
  r->playMode = f.flag(8);
  r->storedToken = f.optText(11);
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
  w.writeByte(11); writeOptText(w, storedToken);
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
