#pragma once

#include "models/record_adapter.h"

namespace sonavi {

// The last playback position within one folder; stored under folderId.
struct PlaybackState : StoredObject {
  static constexpr std::uint8_t kTypeId = 11;
  static constexpr const char* kTypeName = "PlaybackState";
  std::uint8_t typeId() const override { return kTypeId; }
  void shareKey(const QString& key) override {
    if (folderId == key) folderId = key;
  }

  QString folderId;
  QString audioFileId;
  QString fileName;
  std::int64_t position = 0;  // milliseconds
  std::int64_t duration = 0;  // milliseconds
  DateTime updatedAt = AppDateUtils::now();

  // Its stored fields in ascending field number: how it is encoded and
  // decoded, and the names the maintenance tool shows.
  static const FieldList<PlaybackState>& fields();
};

}  // namespace sonavi
