#include "models/app_settings.h"

namespace sonavi {

const FieldList<AppSettings>& AppSettings::fields() {
  static const FieldList<AppSettings> list = {
      field<&AppSettings::minSentenceDuration>(3, "minSentenceDuration"),
      field<&AppSettings::skipNonConversation>(4, "skipNonConversation"),
      field<&AppSettings::playMode>(8, "playMode"),
      field<&AppSettings::storedToken>(11, "token"),
      field<&AppSettings::userId>(12, "userId"),
      field<&AppSettings::deviceId>(13, "deviceId"),
      field<&AppSettings::lastSyncAtByTable>(14, "lastSyncAtByTable"),
      field<&AppSettings::currentGroupId>(15, "currentGroupId"),
      field<&AppSettings::reservedFlag>(16, "reservedFlag"),
      field<&AppSettings::userEmail>(17, "userEmail"),
      field<&AppSettings::userCreatedAt>(18, "userCreatedAt"),
      field<&AppSettings::syncDataVersion>(19, "syncDataVersion"),
      field<&AppSettings::folderLoopModes>(20, "folderLoopModes"),
      field<&AppSettings::folderTrainingModes>(21, "folderTrainingModes"),
      field<&AppSettings::filePickerFolder>(22, "filePickerFolder"),
  };
  return list;
}

}  // namespace sonavi
