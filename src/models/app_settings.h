#pragma once

#include <memory>

#include "models/record_adapter.h"

namespace sonavi {

class DataProtection;

// The application's settings and login; one record under "app_settings".
struct AppSettings : StoredObject {
  static constexpr std::uint8_t kTypeId = 10;
  static constexpr const char* kTypeName = "AppSettings";
  static inline const QString kKey = QStringLiteral("app_settings");
  std::uint8_t typeId() const override { return kTypeId; }

  double minSentenceDuration = 3.0;                    // 3
  bool skipNonConversation = true;                     // 4
  bool playMode = false;                               // 8
  std::optional<QString> token;                        // 11, stored protected
  std::optional<QString> userId;                       // 12
  std::optional<QString> deviceId;                     // 13
  std::optional<TextMap> lastSyncAtByTable;            // 14
  std::optional<QString> currentGroupId;               // 15
  bool reservedFlag = true;                            // 16
  std::optional<QString> userEmail;                    // 17
  std::optional<DateTime> userCreatedAt;               // 18
  std::int64_t syncDataVersion = 0;                    // 19
  std::optional<TextMap> folderLoopModes;              // 20

  bool isLoggedIn() const { return token && !token->isEmpty(); }

  static std::shared_ptr<AppSettings> decode(const FieldSet& f);
  void encode(BinaryWriter& w) const;

  // The protection the stored token goes through; set once at start.
  static void setDataProtection(std::shared_ptr<DataProtection> protection);
  // The text stored in place of a token, and back. A text without the marker
  // is a plain token written by an older version and is taken as it is.
  static QString protectToken(const QString& token);
  static std::optional<QString> unprotectToken(const QString& stored);
  static inline const QString kProtectedMarker = QStringLiteral("protected:v1:");
};

class AppSettingsAdapter : public RecordAdapter<AppSettings> {};

}  // namespace sonavi
