#pragma once

#include <QString>
#include <cstdint>

#include "store/value.h"

namespace sonavi {

class TypeRegistry;

// Reads little-endian fields and tagged values from a byte range; every read
// past the end throws BoxError("Not enough bytes available.").
class BinaryReader {
 public:
  BinaryReader(const char* data, std::size_t size, const TypeRegistry* registry)
      : _data(data), _size(size), _registry(registry) {}

  std::size_t remaining() const { return _size - _pos; }
  std::size_t position() const { return _pos; }

  std::uint8_t readByte();
  std::uint32_t readUint32();
  double readDouble();
  QString readUtf8(std::size_t n);
  // Reads one tagged value; throws BoxError for a tag without a decoder.
  Value read();

 private:
  void need(std::size_t n) const;

  const char* _data;
  std::size_t _size;
  std::size_t _pos = 0;
  const TypeRegistry* _registry;
};

}  // namespace sonavi
