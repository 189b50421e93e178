#include "store/frame_codec.h"

#include <zlib.h>

#include <string>

#include "store/binary_reader.h"
#include "store/box_errors.h"

namespace sonavi {

namespace {

constexpr std::uint8_t kIntKey = 0;
constexpr std::uint8_t kTextKey = 1;
constexpr std::size_t kMaxTextKeyBytes = 255;

std::uint32_t readLe32(const char* p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(p[i])) << (8 * i);
  return v;
}

}  // namespace

std::uint32_t crc32Of(const char* data, std::size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  while (size > 0) {
    const uInt chunk = size > (1u << 30) ? (1u << 30) : static_cast<uInt>(size);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data), chunk);
    data += chunk;
    size -= chunk;
  }
  return static_cast<std::uint32_t>(crc);
}

std::uint32_t appendFrame(BinaryWriter& writer, const BoxKey& key, const Value* value) {
  const qsizetype start = writer.size();
  writer.writeUint32(0);  // length, filled in below
  if (key.isInt) {
    writer.writeByte(kIntKey);
    writer.writeUint32(key.intKey);
  } else {
    const QByteArray utf8 = key.textKey.toUtf8();
    if (static_cast<std::size_t>(utf8.size()) > kMaxTextKeyBytes) {
      throw BoxError("Key \"" + key.textKey.left(40).toStdString() + "...\" is " + std::to_string(utf8.size()) +
                     " bytes of UTF-8; a box key may have at most 255.");
    }
    writer.writeByte(kTextKey);
    writer.writeByte(static_cast<std::uint8_t>(utf8.size()));
    writer.writeBytes(utf8.constData(), utf8.size());
  }
  if (value) writer.write(*value);
  const auto length = static_cast<std::uint32_t>(writer.size() - start + 4);
  writer.patchUint32(start, length);
  const std::uint32_t crc = crc32Of(writer.data() + start, static_cast<std::size_t>(length - 4));
  writer.writeUint32(crc);
  return length;
}

FrameScan scanFrames(const char* data, std::size_t size, const TypeRegistry* registry) {
  FrameScan scan;
  std::size_t offset = 0;
  while (offset < size) {
    const std::size_t rest = size - offset;
    if (rest < 4) break;
    const std::uint32_t length = readLe32(data + offset);
    if (length < 8 || rest - 4 < length - 4) break;
    const char* frame = data + offset;
    if (crc32Of(frame, length - 4) != readLe32(frame + length - 4)) break;

    BinaryReader reader(frame + 4, length - 8, registry);
    BoxKey key;
    const std::uint8_t kind = reader.readByte();
    if (kind == kIntKey) {
      key = BoxKey::integer(reader.readUint32());
    } else if (kind == kTextKey) {
      const std::uint8_t n = reader.readByte();
      key = BoxKey::text(reader.readUtf8(n));
    } else {
      throw BoxError("Unsupported key type. Frame might be corrupted.");
    }

    if (reader.remaining() == 0) {
      auto it = scan.index.find(key);
      if (it != scan.index.end()) {
        scan.index.erase(it);
        ++scan.superseded;
      }
    } else {
      Value value = reader.read();
      // Keys written in ascending order (the common case for ids with a time
      // stamp) go to the end without a search.
      if (scan.index.empty() || scan.index.rbegin()->first < key) {
        scan.index.emplace_hint(scan.index.end(), std::move(key), BoxEntry{std::move(value), offset, length});
      } else {
        auto [it, inserted] = scan.index.try_emplace(std::move(key));
        if (!inserted) ++scan.superseded;
        it->second = BoxEntry{std::move(value), offset, length};
      }
    }
    ++scan.frameCount;
    offset += length;
  }
  scan.validLength = offset;
  scan.damaged = offset < size;
  return scan;
}

}  // namespace sonavi
