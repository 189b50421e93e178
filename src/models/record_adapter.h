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
    readFields(reader, record.get(), kAllFields);
    return Value(std::move(record));
  }

  void skim(BinaryReader& reader) const override { readFields(reader, nullptr, 0); }

  bool readPart(BinaryReader& reader, StoredObject& into, std::uint64_t fieldMask) const override {
    readFields(reader, &static_cast<T&>(into), fieldMask);
    return true;
  }

  void write(BinaryWriter& writer, const Value& value) const override {
    const T& record = static_cast<const T&>(*value.toObject());
    const FieldList<T>& list = T::fields();
    std::size_t count = 0;
    for (const FieldDef<T>& f : list) count += f.notWritten && f.notWritten(record) ? 0 : 1;
    writer.writeByte(static_cast<std::uint8_t>(count));
    for (const FieldDef<T>& f : list) {
      if (f.notWritten && f.notWritten(record)) continue;
      writer.writeByte(f.number);
      f.write(record, writer);
    }
  }

 private:
  static constexpr std::uint64_t kAllFields = ~std::uint64_t{0};

  // Reads the fields whose numbers are in fieldMask (bit n: field n; every
  // field for kAllFields) into the record and checks the others the same way
  // without building them; with no record it only checks.
  static void readFields(BinaryReader& reader, T* record, std::uint64_t fieldMask) {
    const FieldList<T>& list = T::fields();
    static const std::array<std::int8_t, 256> numberToIndex = slotsOf(list);
    auto wanted = [&](std::uint8_t number) {
      return record && (fieldMask == kAllFields || (number < 64 && ((fieldMask >> number) & 1u)));
    };
    std::uint32_t present = 0;
    std::uint32_t wrongKind = 0;
    const int count = reader.readByte();
    for (int i = 0; i < count; ++i) {
      const std::uint8_t number = reader.readByte();
      const int k = numberToIndex[number];
      if (k < 0) {
        reader.skip();
        continue;
      }
      const FieldDef<T>& f = list[static_cast<std::size_t>(k)];
      bool isNull = false;
      bool fits = true;
      if (wanted(number)) {
        Value v = reader.read();
        isNull = v.isNull();
        fits = isNull || f.assign(*record, std::move(v));
      } else {
        const ValueShape shape = reader.skip();
        isNull = shape.tag == tags::kNull;
        fits = isNull || fields::accepts(f.kind, shape);
      }
      const std::uint32_t bit = 1u << k;
      present &= ~bit;
      wrongKind &= ~bit;
      if (isNull) continue;
      present |= bit;
      if (!fits) wrongKind |= bit;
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
      if (wanted(f.number)) f.setAbsent(*record);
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
