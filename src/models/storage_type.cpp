/*
 * Converts a storage type between its enumerator, its name and its one-byte form. Reading passes
 * the byte through fromByte and wraps the result as an enum value; writing stores that value's
 * index.
 */
#include "models/storage_type.h"

#include "store/binary_reader.h"
#include "store/binary_writer.h"

namespace sonavi {

QString storageTypeName(StorageType t) {
  switch (t) {
    case StorageType::internal: return QStringLiteral("internal");
    case StorageType::external: return QStringLiteral("external");
    case StorageType::pending: return QStringLiteral("pending");
  }
  return QStringLiteral("internal");
}

// The match is exact and case-sensitive: "External" gives nothing, so a caller can tell an unknown
// name from internal.
std::optional<StorageType> storageTypeFromName(const QString& name) {
  if (name == QLatin1String("internal")) return StorageType::internal;
  if (name == QLatin1String("external")) return StorageType::external;
  if (name == QLatin1String("pending")) return StorageType::pending;
  return std::nullopt;
}

StorageType StorageTypeAdapter::fromByte(std::uint8_t b) {
  if (b == 1) return StorageType::external;
  if (b == 2) return StorageType::pending;
  return StorageType::internal;
}

Value StorageTypeAdapter::read(BinaryReader& reader) const {
  // An unknown byte is not kept: 9 is read as internal, and writing that value back stores 0.
  return toValue(fromByte(reader.readByte()));
}

void StorageTypeAdapter::write(BinaryWriter& writer, const Value& value) const {
  writer.writeByte(value.toEnum().index);
}

}  // namespace sonavi
