#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "store/value.h"

namespace sonavi {

class BinaryReader;
class BinaryWriter;

// Encodes and decodes one registered type (a record or an enumeration).
// Its tag in a box file is 32 + typeId().
class TypeAdapter {
 public:
  virtual ~TypeAdapter() = default;
  virtual std::uint8_t typeId() const = 0;
  virtual Value read(BinaryReader& reader) const = 0;
  // Steps over one encoded value, failing exactly where read() would fail,
  // without building it (by default it reads and drops the value).
  virtual void skim(BinaryReader& reader) const;
  // Reads only the fields whose numbers are set in fieldMask (bit n: field n)
  // of a value already checked, into a record of this type, leaving its other
  // fields alone; false when the type cannot do that (read() it instead).
  virtual bool readPart(BinaryReader& reader, StoredObject& into, std::uint64_t fieldMask) const;
  virtual void write(BinaryWriter& writer, const Value& value) const = 0;
};

class TypeRegistry {
 public:
  static constexpr int kMaxTypeId = 223;

  // Registers an adapter; throws BoxError when the id is out of range or taken.
  void registerAdapter(std::shared_ptr<TypeAdapter> adapter);
  bool isRegistered(std::uint8_t typeId) const;
  const TypeAdapter* adapter(std::uint8_t typeId) const;
  void clear();

 private:
  std::array<std::shared_ptr<TypeAdapter>, kMaxTypeId + 1> _adapters;
};

}  // namespace sonavi
