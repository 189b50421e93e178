#pragma once

#include <QString>
#include <optional>

#include "store/type_registry.h"

namespace sonavi {

// Where an audio file's bytes live.
enum class StorageType : std::uint8_t { internal = 0, external = 1, pending = 2 };

QString storageTypeName(StorageType t);
std::optional<StorageType> storageTypeFromName(const QString& name);

// Encodes StorageType as one byte behind tag 39.
class StorageTypeAdapter : public TypeAdapter {
 public:
  static constexpr std::uint8_t kTypeId = 7;
  std::uint8_t typeId() const override { return kTypeId; }
  Value read(BinaryReader& reader) const override;
  void write(BinaryWriter& writer, const Value& value) const override;

  static Value toValue(StorageType t) { return Value(EnumValue{kTypeId, static_cast<std::uint8_t>(t)}); }
  // Byte 1 is external, 2 pending, every other byte internal.
  static StorageType fromByte(std::uint8_t b);
};

}  // namespace sonavi
