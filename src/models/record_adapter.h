#pragma once

#include <array>
#include <memory>
#include <string>

#include "models/record_fields.h"
#include "store/type_registry.h"
#include "store/value_tags.h"

namespace sonavi {

// Encoder for a record type T that provides kTypeId, kTypeName and fields(),
// its stored fields in ascending field number. Encoding writes the field
// count and every field; decoding takes the fields by number (numbers T does
// not define are skipped, a later copy of a field replaces an earlier one),
// then fails on a required field that is missing or of the wrong kind, in
// field order, and gives the others their absent value.
template <typename T>
class RecordAdapter : public TypeAdapter {
 public:
  std::uint8_t typeId() const override { return T::kTypeId; }

  Value read(BinaryReader& reader) const override {
    auto record = std::make_shared<T>();
    readFields(reader, record.get());
    return Value(std::move(record));
  }

  void skim(BinaryReader& reader) const override { readFields(reader, nullptr); }

  bool readPart(BinaryReader& reader, StoredObject& into, std::uint64_t fieldMask) const override {
    T& record = static_cast<T&>(into);
    const FieldList<T>& list = T::fields();
    static const std::array<std::int8_t, 256> numberToIndex = slotsOf(list);
    std::uint32_t present = 0;
    const int count = reader.readByte();
    for (int i = 0; i < count; ++i) {
      const std::uint8_t number = reader.readByte();
      const int k = numberToIndex[number];
      if (k < 0 || number >= 64 || !((fieldMask >> number) & 1u)) {
        reader.skip();
        continue;
      }
      Value v = reader.read();
      const std::uint32_t bit = 1u << k;
      present &= ~bit;
      if (v.isNull()) continue;
      present |= bit;
      // The open checked the value's kind.
      list[static_cast<std::size_t>(k)].assign(record, std::move(v));
    }
    for (std::size_t k = 0; k < list.size(); ++k) {
      const FieldDef<T>& f = list[k];
      if (f.number < 64 && ((fieldMask >> f.number) & 1u) && !(present & (1u << k))) f.setAbsent(record);
    }
    return true;
  }

  void write(BinaryWriter& writer, const Value& value) const override {
    const T& record = static_cast<const T&>(*value.toObject());
    const FieldList<T>& list = T::fields();
    writer.writeByte(static_cast<std::uint8_t>(list.size()));
    for (const FieldDef<T>& f : list) {
      writer.writeByte(f.number);
      f.write(record, writer);
    }
  }

 private:
  // Reads the fields into the record, or with no record only checks them the
  // same way (skipping the values instead of building them).
  static void readFields(BinaryReader& reader, T* record) {
    const FieldList<T>& list = T::fields();
    static const std::array<std::int8_t, 256> numberToIndex = slotsOf(list);
    std::uint32_t present = 0;
    std::uint32_t wrongKind = 0;
    const int count = reader.readByte();
    for (int i = 0; i < count; ++i) {
      const std::uint8_t number = reader.readByte();
      const int k = numberToIndex[number];
      if (!record) {
        const ValueShape shape = reader.skip();
        if (k < 0) continue;
        const std::uint32_t bit = 1u << k;
        present &= ~bit;
        wrongKind &= ~bit;
        if (shape.tag == tags::kNull) continue;
        present |= bit;
        if (!fields::accepts(list[static_cast<std::size_t>(k)].kind, shape)) wrongKind |= bit;
        continue;
      }
      Value v = reader.read();
      if (k < 0) continue;
      const std::uint32_t bit = 1u << k;
      present &= ~bit;
      wrongKind &= ~bit;
      if (v.isNull()) continue;
      present |= bit;
      if (!list[static_cast<std::size_t>(k)].assign(*record, std::move(v))) wrongKind |= bit;
    }
    for (std::size_t k = 0; k < list.size(); ++k) {
      const FieldDef<T>& f = list[k];
      const std::uint32_t bit = 1u << k;
      if (wrongKind & bit) {
        throw BoxError(std::string(T::kTypeName) + " field " + std::to_string(f.number) + " must be " +
                       fields::kindWords(f.kind) + ".");
      }
      if (present & bit) continue;
      if (f.whenAbsent == WhenAbsent::fails) {
        throw BoxError(std::string(T::kTypeName) + " field " + std::to_string(f.number) + " is missing.");
      }
      if (record) f.setAbsent(*record);
    }
  }

  static std::array<std::int8_t, 256> slotsOf(const FieldList<T>& list) {
    static_assert(sizeof(std::uint32_t) * 8 >= 32);
    std::array<std::int8_t, 256> numberToIndex;
    numberToIndex.fill(-1);
    for (std::size_t k = 0; k < list.size() && k < 32; ++k) numberToIndex[list[k].number] = static_cast<std::int8_t>(k);
    return numberToIndex;
  }
};

}  // namespace sonavi
