#pragma once

#include "models/record_adapter.h"
#include "models/storage_type.h"

namespace sonavi {

// One audio file inside a folder.
struct AudioFile : StoredObject {
  static constexpr std::uint8_t kTypeId = 1;
  static constexpr const char* kTypeName = "AudioFile";
  std::uint8_t typeId() const override { return kTypeId; }
  void shareKey(const QString& key) override {
    if (id == key) id = key;
  }

  QString id;
  QString folderId;
  QString filePath;
  QString fileName;
  std::int64_t duration = 0;  // whole seconds
  DateTime createdAt;
  bool isProcessed = false;
  StorageType storageType = StorageType::external;
  DateTime updatedAt = AppDateUtils::stampNow();
  bool isDeleted = false;
  std::optional<QString> objectKey;
  std::int64_t sortOrder = 0;

  // Its stored fields in ascending field number: how it is encoded and
  // decoded, and the names the maintenance tool shows.
  static const FieldList<AudioFile>& fields();
};

}  // namespace sonavi
