#pragma once

#include "models/record_adapter.h"

namespace sonavi {

// A folder of audio files, one card in the library.
struct Folder : StoredObject {
  static constexpr std::uint8_t kTypeId = 0;
  static constexpr const char* kTypeName = "Folder";
  std::uint8_t typeId() const override { return kTypeId; }
  void shareKey(const QString& key) override {
    if (id == key) id = key;
  }

  QString id;
  QString name;
  DateTime createdAt;
  std::int64_t sortOrder = 0;
  DateTime updatedAt = AppDateUtils::stampNow();
  bool isDeleted = false;

  // Its stored fields in ascending field number: how it is encoded and
  // decoded, and the names the maintenance tool shows.
  static const FieldList<Folder>& fields();
};

}  // namespace sonavi
