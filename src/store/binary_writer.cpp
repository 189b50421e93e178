/*
 * Encodes values into the tagged layout that BinaryReader decodes. write() picks the encoding from
 * the kind a Value holds, calls itself for the contents of lists and maps, and passes enums and
 * records to their adapters, which append to this same writer. The byte array's length is the room
 * available, while _size counts the bytes written; each append calls ensure() before touching the
 * array. take() hands over the result and comes last.
 */
#include "store/binary_writer.h"

#include <cstring>
#include <string>

#include "store/box_errors.h"
#include "store/type_registry.h"
#include "store/value_tags.h"

namespace sonavi {

BinaryWriter::BinaryWriter(const TypeRegistry* registry, qsizetype capacity) : _registry(registry) {
  _buffer.resize(capacity);
}

void BinaryWriter::ensure(qsizetype more) {
  if (_size + more <= _buffer.size()) return;
  // Doubling keeps the number of reallocations low, and the minimum of 64 gives the doubling a
  // start when the capacity is 0. With 4096 bytes of room, 4090 used and 5000 more wanted, the
  // room goes to 8192 and then 16384.
  qsizetype cap = std::max<qsizetype>(_buffer.size() * 2, 64);
  while (cap < _size + more) cap *= 2;
  _buffer.resize(cap);
}

void BinaryWriter::writeByte(std::uint8_t b) {
  ensure(1);
  _buffer.data()[_size++] = static_cast<char>(b);
}

void BinaryWriter::writeUint32(std::uint32_t v) {
  ensure(4);
  // Taken after ensure(), which may move the buffer; an earlier pointer would dangle.
  char* p = _buffer.data() + _size;
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xff);
  _size += 4;
}

// Overwrites four bytes that were written before and leaves _size alone, for a field whose value
// is known only after what follows it. The offset counts from the buffer's start and stays valid
// when the buffer grows, unlike a pointer from data().
void BinaryWriter::patchUint32(qsizetype offset, std::uint32_t v) {
  char* p = _buffer.data() + offset;
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

void BinaryWriter::writeDouble(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, 8);
  ensure(8);
  char* p = _buffer.data() + _size;
  for (int i = 0; i < 8; ++i) p[i] = static_cast<char>((bits >> (8 * i)) & 0xff);
  _size += 8;
}

void BinaryWriter::writeBytes(const char* data, qsizetype n) {
  ensure(n);
  std::memcpy(_buffer.data() + _size, data, static_cast<std::size_t>(n));
  _size += n;
}

void BinaryWriter::writeText(const QString& s) {
  // The length written is that of the UTF-8 bytes, not of the QString: "é" is one character but is
  // stored with length 2.
  const QByteArray utf8 = s.toUtf8();
  writeByte(tags::kText);
  writeUint32(static_cast<std::uint32_t>(utf8.size()));
  writeBytes(utf8.constData(), utf8.size());
}

void BinaryWriter::writeInt(std::int64_t i) {
  writeByte(tags::kInt);
  writeDouble(static_cast<double>(i));
}

void BinaryWriter::writeReal(double d) {
  writeByte(tags::kReal);
  writeDouble(d);
}

void BinaryWriter::writeBool(bool b) {
  writeByte(tags::kBool);
  writeByte(b ? 1 : 0);
}

void BinaryWriter::writeTime(const DateTime& t) {
  writeByte(tags::kTime);
  // The reader rebuilds a time from whole milliseconds, so nothing finer survives a round trip.
  writeDouble(static_cast<double>(t.millis()));
  writeByte(t.isUtc ? 1 : 0);
}

void BinaryWriter::write(const Value& value) {
  std::visit(
      [this](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          writeNull();
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          writeInt(x);
        } else if constexpr (std::is_same_v<T, double>) {
          writeReal(x);
        } else if constexpr (std::is_same_v<T, bool>) {
          writeBool(x);
        } else if constexpr (std::is_same_v<T, QString>) {
          writeText(x);
        } else if constexpr (std::is_same_v<T, DateTime>) {
          writeTime(x);
        } else if constexpr (std::is_same_v<T, ValueList>) {
          writeByte(tags::kList);
          writeUint32(static_cast<std::uint32_t>(x.size()));
          for (const Value& e : x) write(e);
        } else if constexpr (std::is_same_v<T, ValueMap>) {
          writeByte(tags::kMap);
          // Counts pairs, not values: a map with 2 entries writes 2, followed by four tagged
          // values.
          writeUint32(static_cast<std::uint32_t>(x.size()));
          for (const auto& [k, v] : x) {
            write(k);
            write(v);
          }
        } else if constexpr (std::is_same_v<T, EnumValue>) {
          const TypeAdapter* a = _registry ? _registry->adapter(x.typeId) : nullptr;
          // Thrown before the tag byte, so this value leaves nothing behind, though bytes of a
          // list or map around it are already in the buffer.
          if (!a) throw BoxRefusedError("Cannot write, unknown type: " + std::to_string(x.typeId) + ". Did you forget to register an adapter?");
          writeByte(static_cast<std::uint8_t>(tags::kFirstType + x.typeId));
          a->write(*this, Value(x));
        } else {
          // An object pointer that is null is stored as a plain null and reads back as an empty
          // Value, without its type.
          if (!x) {
            writeNull();
            return;
          }
          const TypeAdapter* a = _registry ? _registry->adapter(x->typeId()) : nullptr;
          if (!a) throw BoxRefusedError("Cannot write, unknown type: " + std::to_string(x->typeId()) + ". Did you forget to register an adapter?");
          writeByte(static_cast<std::uint8_t>(tags::kFirstType + x->typeId()));
          a->write(*this, Value(x));
        }
      },
      value.v);
}

QByteArray BinaryWriter::take() {
  // Cuts off the unused room, so the result holds exactly the bytes written. The buffer is then
  // moved out while _size keeps its count, so nothing may be appended afterwards.
  _buffer.truncate(_size);
  return std::move(_buffer);
}

}  // namespace sonavi
