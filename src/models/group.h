#pragma once

#include "models/record_adapter.h"

namespace sonavi {

// A review group that words and sentences belong to.
struct Group : StoredObject {
  static constexpr std::uint8_t kTypeId = 8;
  static constexpr const char* kTypeName = "Group";
  static inline const QString kDefaultId = QStringLiteral("default");
  std::uint8_t typeId() const override { return kTypeId; }
  void shareKey(const QString& key) override {
    if (id == key) id = key;
  }

  QString id;
  QString name;
  DateTime createdAt = AppDateUtils::now();
  DateTime updatedAt = AppDateUtils::stampNow();
  bool isDeleted = false;
  bool isDefault = false;

  // The default group "默认分组" under id "default".
  static std::shared_ptr<Group> defaultGroup();

  // Its stored fields in ascending field number: how it is encoded and
  // decoded, and the names the maintenance tool shows.
  static const FieldList<Group>& fields();
};

}  // namespace sonavi
