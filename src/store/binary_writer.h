#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "store/value.h"

namespace sonavi {

class TypeRegistry;

// Appends little-endian fields and tagged values to a growing buffer.
class BinaryWriter {
 public:
  explicit BinaryWriter(const TypeRegistry* registry, qsizetype capacity = 4096);

  void writeByte(std::uint8_t b);
  void writeUint32(std::uint32_t v);
  void writeDouble(double d);
  void writeBytes(const char* data, qsizetype n);
  // Writes a value with its type tag; throws BoxError for a kind the store
  // has no encoder for.
  void write(const Value& value);

  // Shorthands used by record encoders.
  void writeText(const QString& s);
  void writeInt(std::int64_t i);
  void writeReal(double d);
  void writeBool(bool b);
  void writeTime(const DateTime& t);
  void writeNull() { writeByte(0); }

  qsizetype size() const { return _size; }
  char* data() { return _buffer.data(); }
  void patchUint32(qsizetype offset, std::uint32_t v);
  QByteArray take();

 private:
  void ensure(qsizetype more);

  const TypeRegistry* _registry;
  QByteArray _buffer;
  qsizetype _size = 0;
};

}  // namespace sonavi
