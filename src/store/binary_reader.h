#pragma once

#include <QString>
#include <cstdint>

#include "store/value.h"

namespace sonavi {

class TypeRegistry;

// What stepping over one tagged value saw: its tag, and for a map whether
// every key and every value in it is text.
struct ValueShape {
  std::uint8_t tag = 0;
  bool textsOnly = false;
};

// Reads little-endian fields and tagged values from a byte range; every read
// past the end throws BoxError("Not enough bytes available.").
class BinaryReader {
 public:
  BinaryReader(const char* data, std::size_t size, const TypeRegistry* registry)
      : _data(data), _size(size), _registry(registry) {}

  std::size_t remaining() const { return _size - _pos; }
  std::size_t position() const { return _pos; }

  std::uint8_t readByte() {
    need(1);
    return static_cast<std::uint8_t>(_data[_pos++]);
  }
  std::uint32_t readUint32();
  double readDouble();
  QString readUtf8(std::size_t n);
  void skipBytes(std::size_t n);
  // Reads one tagged value; throws BoxError for a tag without a decoder.
  Value read();
  // Steps over one tagged value without building it; throws exactly where
  // read() throws.
  ValueShape skip();

 private:
  void need(std::size_t n) const {
    if (_size - _pos < n) throwShort();
  }
  [[noreturn]] static void throwShort();

  const char* _data;
  std::size_t _size;
  std::size_t _pos = 0;
  const TypeRegistry* _registry;
};

}  // namespace sonavi
