#include "store/frame_codec.h"

#include <optional>
#include <string>

#include "store/binary_reader.h"
#include "store/box_errors.h"
#include "store/crc32.h"
#include "store/slot_index.h"
#include "store/utf8_order.h"

namespace sonavi {

namespace {

using frame::ScanStop;

using frame::readLe32;

// A frame with a length that fits and a matching checksum starts at p.
bool wholeFrameAt(const char* data, std::size_t size, std::size_t p) {
  // The subtraction is unsigned, so p must not lie past size; the loop in classifyOverrun() keeps
  // to that.
  if (size - p < frame::kMinLength) return false;
  const std::uint32_t length = readLe32(data + p);
  if (length < frame::kMinLength || length > size - p) return false;
  // Cheap checks of the key before the checksum over the whole frame.
  const std::size_t body = length - frame::kMinLength;
  // From here on body counts the bytes between the length field and the checksum, and each test
  // proves that the bytes read next lie inside the frame.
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
  // A damaged length gives no hint where the next frame begins, so every byte position is tried.
  // Random bytes mostly fail the length or kind test, which keeps the checksum runs few.
  for (std::size_t p = offset + 1; p + frame::kMinLength <= size; ++p) {
    if (wholeFrameAt(data, size, p)) return ScanStop::lengthPastEnd;
  }
  return ScanStop::tornFrame;
}

// Being noreturn lets readFrameKey() end in this call without returning a key.
[[noreturn]] void throwDamaged(const std::string& what, std::size_t offset, ScanStop reason) {
  throw BoxDamagedError(what + " (frame at offset " + std::to_string(offset) + ": " + frame::describe(reason) + ")",
                        offset, reason);
}

// Leaves the reader on the first byte after the key, so remaining() == 0 afterwards means a
// deletion frame.
BoxKey readFrameKey(BinaryReader& reader, std::size_t offset) {
  const std::uint8_t kind = reader.readByte();
  if (kind == frame::kIntKeyKind) return BoxKey::integer(reader.readUint32());
  if (kind == frame::kTextKeyKind) {
    const std::uint8_t n = reader.readByte();
    return BoxKey::text(reader.readUtf8(n));
  }
  throwDamaged("Unsupported key type. Frame might be corrupted.", offset, ScanStop::unknownKeyKind);
}

// The live entries of the checked frames in data[0, end), by their decoded
// keys, the last frame of a key winning; for a file whose keys are not all
// well-formed UTF-8, where two different byte strings may decode alike.
BoxIndex indexByDecodedKeys(const char* data, std::size_t end, int& superseded) {
  BoxIndex index;
  superseded = 0;
  for (std::size_t offset = 0; offset < end;) {
    const std::uint32_t length = readLe32(data + offset);
    // These frames passed the scan, so length is at least kMinLength and the subtraction cannot
    // wrap. No registry is needed because only the key is decoded.
    BinaryReader reader(data + offset + frame::kLengthSize, length - frame::kMinLength, nullptr);
    BoxKey key = readFrameKey(reader, offset);
    auto it = index.find(key);
    // Deleting a key that is not in the index counts nothing, which is also how
    // SlotIndexBuilder::finish() counts.
    if (it != index.end()) ++superseded;
    if (reader.remaining() == 0) {
      if (it != index.end()) index.erase(it);
    } else if (it != index.end()) {
      it->second = BoxEntry::undecoded(offset, length);
    } else {
      index.emplace(std::move(key), BoxEntry::undecoded(offset, length));
    }
    offset += length;
  }
  return index;
}

}  // namespace

void forEachLiveFrame(const FrameScan& scan, const char* data,
                      const std::function<void(const BoxKey&, std::uint64_t imageOffset, std::uint32_t length)>& visit) {
  for (const Slot& slot : scan.live) {
    // At open a frame lies where it lies in the file.
    const KeyView view = keyAt(data, slot.fileOffset);
    const BoxKey key = view.isInt ? BoxKey::integer(view.intKey) : BoxKey::text(EntryKey(view).text());
    visit(key, slot.fileOffset, slot.length);
  }
  for (const auto& [key, entry] : scan.index) visit(key, entry.imageOffset, entry.length);
}

Value frameValue(const char* data, std::uint64_t imageOffset, std::uint32_t length, const TypeRegistry* registry) {
  BinaryReader reader = frameValueReader(data, imageOffset, length, registry);
  return reader.remaining() > 0 ? reader.read() : Value();
}

BinaryReader frameValueReader(const char* data, std::uint64_t imageOffset, std::uint32_t length,
                              const TypeRegistry* registry) {
  const char* frame = data + imageOffset;
  // The reader's window leaves out the length field and the checksum, so remaining() counts value
  // bytes only once the key is passed.
  BinaryReader reader(frame + frame::kLengthSize, length - frame::kMinLength, registry);
  // The key is known already: step over it to the value.
  const std::uint8_t kind = reader.readByte();
  if (kind == frame::kIntKeyKind) {
    reader.readUint32();
  } else {
    // Every kind but the integer one is taken as text here, because the scan has already refused
    // unknown kinds.
    const std::uint8_t n = reader.readByte();
    reader.skipBytes(n);
  }
  return reader;
}

std::uint32_t appendFrame(BinaryWriter& writer, const BoxKey& key, const Value* value) {
  // The writer may already hold other bytes, so the length, the patch and the checksum are all
  // measured from start.
  const qsizetype start = writer.size();
  writer.writeUint32(0);  // length, filled in below
  if (key.isInt) {
    writer.writeByte(frame::kIntKeyKind);
    writer.writeUint32(key.intKey);
  } else {
    const QByteArray utf8 = key.textKey.toUtf8();
    // The limit counts UTF-8 bytes, not characters: 128 two-byte characters make 256 bytes and are
    // refused. Without this test the one-byte cast below would store 256 as 0.
    if (static_cast<std::size_t>(utf8.size()) > frame::kMaxTextKeyBytes) throw BoxRefusedError(boxKeyProblem(key.textKey));
    writer.writeByte(frame::kTextKeyKind);
    writer.writeByte(static_cast<std::uint8_t>(utf8.size()));
    writer.writeBytes(utf8.constData(), utf8.size());
  }
  if (value) writer.write(*value);
  // The checksum is not written yet, so its size is added here: a deletion of an integer key has 4
  // + 1 + 4 = 9 bytes so far and gets length 13.
  const auto length = static_cast<std::uint32_t>(writer.size() - start + frame::kChecksumSize);
  // The length must be in place before the checksum is taken, since the checksum covers it;
  // otherwise the scan would report a mismatch.
  writer.patchUint32(start, length);
  const std::uint32_t crc = crc32Of(writer.data() + start, static_cast<std::size_t>(length - frame::kChecksumSize));
  writer.writeUint32(crc);
  return length;
}

FrameScan scanFrames(const char* data, std::size_t size, const TypeRegistry* registry) {
  FrameScan scan;
  SlotIndexBuilder builder(data);
  bool keysWellFormed = true;
  std::size_t offset = 0;
  while (offset < size) {
    const std::size_t rest = size - offset;
    if (rest < frame::kLengthSize) {
      scan.stop = ScanStop::tornFrame;
      break;
    }
    const std::uint32_t length = readLe32(data + offset);
    // This test comes before any subtraction from length, which would wrap for small values. It
    // also keeps the loop moving, as a length of 0 would never advance offset.
    if (length < frame::kMinLength) {
      scan.stop = ScanStop::impossibleLength;
      break;
    }
    // The checksum below reads length bytes, so a length past the end has to be turned away first.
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
    bool hasValue = false;
    try {
      const std::uint8_t kind = reader.readByte();
      if (kind == frame::kIntKeyKind) {
        reader.readUint32();
      } else if (kind == frame::kTextKeyKind) {
        const std::uint8_t n = reader.readByte();
        const char* text = frame + frame::kLengthSize + frame::kKindSize + frame::kTextKeyLengthSize;
        reader.skipBytes(n);
        // Once false, the flag stays false for the rest of the scan. Slots are ordered by raw key
        // bytes, which agrees with the decoded order only for well-formed text.
        if (keysWellFormed && !isWellFormedUtf8(text, n)) keysWellFormed = false;
      } else {
        throwDamaged("Unsupported key type. Frame might be corrupted.", offset, ScanStop::unknownKeyKind);
      }
      if (reader.remaining() > 0) {
        reader.skip();
        hasValue = true;
      }
    } catch (const BoxDamagedError&) {
      // Passed on unchanged, so that the unknown key kind thrown above keeps its own reason.
      throw;
    } catch (const BoxError& e) {
      throwDamaged(e.what(), offset, ScanStop::undecodableContent);
    }
    if (hasValue) {
      builder.put(offset, length);
    } else {
      builder.remove(offset, length);
    }
    ++scan.frameCount;
    offset += length;
  }
  // Each break leaves offset on the frame that failed, while a complete walk ends with offset
  // equal to size.
  scan.validLength = offset;
  scan.damaged = offset < size;
  if (keysWellFormed) {
    scan.live = builder.finish(scan.superseded);
  } else {
    scan.index = indexByDecodedKeys(data, offset, scan.superseded);
  }
  return scan;
}

}  // namespace sonavi
