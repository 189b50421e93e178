#pragma once

#include <memory>

#include "models/record_adapter.h"

namespace sonavi {

// The application's settings and login; one record under "app_settings".
struct AppSettings : StoredObject {
  static constexpr std::uint8_t kTypeId = 10;
  static constexpr const char* kTypeName = "AppSettings";
  static inline const QString kKey = QStringLiteral("app_settings");
  std::uint8_t typeId() const override { return kTypeId; }

  double minSentenceDuration = 3.0;                    // 3
  bool skipNonConversation = true;                     // 4
  bool playMode = false;                               // 8
  // The login token in plain text, in memory only. StorageService fills it
  // from storedToken when it hands the settings out and seals it into
  // storedToken when they are saved; decoding and encoding never see it.
  std::optional<QString> token;
  std::optional<QString> storedToken;                  // 11: the sealed token (or an older version's plain one)
  std::optional<QString> storedTokenPlain;             // memory only: the plain token storedToken holds, once known
  std::optional<QString> userId;                       // 12
  std::optional<QString> deviceId;                     // 13
  std::optional<TextMap> lastSyncAtByTable;            // 14
  std::optional<QString> currentGroupId;               // 15
  bool reservedFlag = true;                            // 16
  std::optional<QString> userEmail;                    // 17
  std::optional<DateTime> userCreatedAt;               // 18
  std::int64_t syncDataVersion = 0;                    // 19
  std::optional<TextMap> folderLoopModes;              // 20
  std::optional<TextMap> folderTrainingModes;          // 21: folder id → the player's training modes
  std::optional<QString> filePickerFolder;             // 22: where the file picker was last used, on this device

  bool isLoggedIn() const { return token && !token->isEmpty(); }

  // Its stored fields in ascending field number: how it is encoded and
  // decoded, and the names the maintenance tool shows.
  static const FieldList<AppSettings>& fields();
};

}  // namespace sonavi
