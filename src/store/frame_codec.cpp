#include "store/frame_codec.h"

#include <optional>
#include <string>

#include "store/binary_reader.h"
#include "store/box_errors.h"
#include "store/crc32.h"

namespace sonavi {

namespace {

using frame::ScanStop;

std::uint32_t readLe32(const char* p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(p[i])) << (8 * i);
  return v;
}

// A frame with a length that fits and a matching checksum starts at p.
bool wholeFrameAt(const char* data, std::size_t size, std::size_t p) {
  if (size - p < frame::kMinLength) return false;
  const std::uint32_t length = readLe32(data + p);
  if (length < frame::kMinLength || length > size - p) return false;
  // Cheap checks of the key before the checksum over the whole frame.
  const std::size_t body = length - frame::kMinLength;
  if (body < frame::kKindSize) return false;
  const auto kind = static_cast<std::uint8_t>(data[p + frame::kLengthSize]);
  if (kind == frame::kIntKeyKind) {
    if (body < frame::kKindSize + frame::kIntKeySize) return false;
  } else if (kind == frame::kTextKeyKind) {
    if (body < frame::kKindSize + frame::kTextKeyLengthSize) return false;
    const auto keyBytes = static_cast<std::uint8_t>(data[p + frame::kLengthSize + frame::kKindSize]);
    if (body < frame::kKindSize + frame::kTextKeyLengthSize + keyBytes) return false;
  } else {
    return false;
  }
  return crc32Of(data + p, length - frame::kChecksumSize) == readLe32(data + p + length - frame::kChecksumSize);
}

// The frame at offset claims more bytes than the file holds. A crash in the
// middle of an append leaves exactly that, with nothing whole after it; a
// damaged length field leaves whole frames behind it.
ScanStop classifyOverrun(const char* data, std::size_t size, std::size_t offset) {
  for (std::size_t p = offset + 1; p + frame::kMinLength <= size; ++p) {
    if (wholeFrameAt(data, size, p)) return ScanStop::lengthPastEnd;
  }
  return ScanStop::tornFrame;
}

[[noreturn]] void throwDamaged(const std::string& what, std::size_t offset, ScanStop reason) {
  throw BoxDamagedError(what + " (frame at offset " + std::to_string(offset) + ": " + frame::describe(reason) + ")",
                        offset, reason);
}

BoxKey readFrameKey(BinaryReader& reader, std::size_t offset) {
  const std::uint8_t kind = reader.readByte();
  if (kind == frame::kIntKeyKind) return BoxKey::integer(reader.readUint32());
  if (kind == frame::kTextKeyKind) {
    const std::uint8_t n = reader.readByte();
    return BoxKey::text(reader.readUtf8(n));
  }
  throwDamaged("Unsupported key type. Frame might be corrupted.", offset, ScanStop::unknownKeyKind);
}

}  // namespace

Value frameValue(const char* data, const BoxEntry& entry, const TypeRegistry* registry) {
  BinaryReader reader = frameValueReader(data, entry, registry);
  return reader.remaining() > 0 ? reader.read() : Value();
}

BinaryReader frameValueReader(const char* data, const BoxEntry& entry, const TypeRegistry* registry) {
  const char* frame = data + entry.imageOffset;
  BinaryReader reader(frame + frame::kLengthSize, entry.length - frame::kMinLength, registry);
  // The key is known already: step over it to the value.
  const std::uint8_t kind = reader.readByte();
  if (kind == frame::kIntKeyKind) {
    reader.readUint32();
  } else {
    const std::uint8_t n = reader.readByte();
    reader.skipBytes(n);
  }
  return reader;
}

std::uint32_t appendFrame(BinaryWriter& writer, const BoxKey& key, const Value* value) {
  const qsizetype start = writer.size();
  writer.writeUint32(0);  // length, filled in below
  if (key.isInt) {
    writer.writeByte(frame::kIntKeyKind);
    writer.writeUint32(key.intKey);
  } else {
    const QByteArray utf8 = key.textKey.toUtf8();
    if (static_cast<std::size_t>(utf8.size()) > frame::kMaxTextKeyBytes) throw BoxRefusedError(boxKeyProblem(key.textKey));
    writer.writeByte(frame::kTextKeyKind);
    writer.writeByte(static_cast<std::uint8_t>(utf8.size()));
    writer.writeBytes(utf8.constData(), utf8.size());
  }
  if (value) writer.write(*value);
  const auto length = static_cast<std::uint32_t>(writer.size() - start + frame::kChecksumSize);
  writer.patchUint32(start, length);
  const std::uint32_t crc = crc32Of(writer.data() + start, static_cast<std::size_t>(length - frame::kChecksumSize));
  writer.writeUint32(crc);
  return length;
}

FrameScan scanFrames(const char* data, std::size_t size, const TypeRegistry* registry) {
  FrameScan scan;
  // Where the last key that did not go to the end of the index went.
  BoxIndex::iterator lastInside = scan.index.end();
  std::size_t offset = 0;
  while (offset < size) {
    const std::size_t rest = size - offset;
    if (rest < frame::kLengthSize) {
      scan.stop = ScanStop::tornFrame;
      break;
    }
    const std::uint32_t length = readLe32(data + offset);
    if (length < frame::kMinLength) {
      scan.stop = ScanStop::impossibleLength;
      break;
    }
    if (length > rest) {
      scan.stop = classifyOverrun(data, size, offset);
      break;
    }
    const char* frame = data + offset;
    if (crc32Of(frame, length - frame::kChecksumSize) != readLe32(frame + length - frame::kChecksumSize)) {
      scan.stop = ScanStop::checksumMismatch;
      break;
    }

    // From here the bytes are as written: anything undecodable is content
    // this build cannot read, and the scan fails instead of cutting it.
    BinaryReader reader(frame + frame::kLengthSize, length - frame::kMinLength, registry);
    BoxKey key;
    bool hasValue = false;
    try {
      key = readFrameKey(reader, offset);
      if (reader.remaining() > 0) {
        reader.skip();
        hasValue = true;
      }
    } catch (const BoxDamagedError&) {
      throw;
    } catch (const BoxError& e) {
      throwDamaged(e.what(), offset, ScanStop::undecodableContent);
    }

    BoxIndex& index = scan.index;
    if (!hasValue) {
      auto it = index.find(key);
      if (it != index.end()) {
        if (it == lastInside) lastInside = index.end();
        index.erase(it);
        ++scan.superseded;
      }
    } else if (index.empty() || index.rbegin()->first < key) {
      // Keys written in ascending order (the common case for ids with a time
      // stamp) go to the end without a search.
      index.emplace_hint(index.end(), std::move(key), BoxEntry::undecoded(offset, length));
    } else {
      // A second ascending run interleaved with the first (log ids of words
      // and of sentences, written as the reviews happen) goes right after the
      // key that run placed last, again without a search.
      const auto after = lastInside == index.end() ? index.end() : std::next(lastInside);
      if (lastInside != index.end() && lastInside->first < key && (after == index.end() || key < after->first)) {
        lastInside = index.emplace_hint(after, std::move(key), BoxEntry::undecoded(offset, length));
      } else {
        auto [it, inserted] = index.try_emplace(std::move(key));
        if (!inserted) ++scan.superseded;
        it->second = BoxEntry::undecoded(offset, length);
        lastInside = it;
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
