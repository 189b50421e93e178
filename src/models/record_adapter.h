#pragma once

#include <memory>

#include "models/field_set.h"
#include "store/type_registry.h"

namespace sonavi {

// Encoder for a record type T that provides kTypeId, kTypeName,
// decode(const FieldSet&) and encode(BinaryWriter&).
template <typename T>
class RecordAdapter : public TypeAdapter {
 public:
  std::uint8_t typeId() const override { return T::kTypeId; }
  Value read(BinaryReader& reader) const override {
    FieldSet fields(reader, T::kTypeName);
    return Value(T::decode(fields));
  }
  void write(BinaryWriter& writer, const Value& value) const override {
    static_cast<const T&>(*value.toObject()).encode(writer);
  }
};

}  // namespace sonavi
