/*
 * Decodes the store's binary values from a byte range that the reader does not own. A value starts
 * with a tag byte: read() builds the value behind it, skip() only moves past it, and both call
 * themselves for the contents of lists and maps and hand application types to the adapter
 * registered for them. The two walk the same layout, so a change to one tag's layout must be made
 * in both, and in BinaryWriter. Each field is checked against the bytes left before the position
 * moves, which keeps the position inside the range.
 */
#include "store/binary_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "store/box_errors.h"
#include "store/type_registry.h"
#include "store/value_tags.h"

namespace sonavi {

namespace {
// Nested lists and maps deeper than this are not something the application
// writes; refusing them keeps a hostile file from exhausting the stack.
constexpr int kMaxDepth = 64;
// Counted per thread rather than per reader, so values that an adapter reads through read() or
// skip() add to the same depth. The outermost value is level 1; level 64 is still accepted and
// level 65 throws.
thread_local int depth = 0;

struct DepthGuard {
  DepthGuard() {
    if (++depth > kMaxDepth) {
      // A constructor that throws gets no destructor call, so the count is taken back here;
      // otherwise the thread would stay one level too deep for later reads.
      --depth;
      throw BoxError("Value nesting too deep.");
    }
  }
  ~DepthGuard() { --depth; }
};

// Converts without undefined behaviour: casting NaN or a double outside the 64-bit range has no
// defined result, so NaN becomes 0 and values at or past ±2^63 become the nearest limit. In
// between, the fraction is dropped: 2.9 gives 2 and -2.9 gives -2.
std::int64_t doubleToInt(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9.2233720368547758e18) return INT64_MAX;
  if (d <= -9.2233720368547758e18) return INT64_MIN;
  return static_cast<std::int64_t>(d);  // truncation
}
}  // namespace

void BinaryReader::throwShort() { throw BoxError("Not enough bytes available."); }

std::uint32_t BinaryReader::readUint32() {
  need(4);
  std::uint32_t v = 0;
  // The lowest byte comes first, whatever the machine's own byte order: 2C 01 00 00 gives 0x2C +
  // (1 << 8) = 300.
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(_data[_pos + i])) << (8 * i);
  _pos += 4;
  return v;
}

double BinaryReader::readDouble() {
  need(8);
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(_data[_pos + i])) << (8 * i);
  _pos += 8;
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

namespace {

// Short texts repeat across records ("default", "word", "good", a folder id):
// a small direct-mapped cache hands out one shared copy instead of decoding
// and allocating each again.
class ShortTextCache {
 public:
  static constexpr std::size_t kMaxBytes = 16;

  // Hashes the bytes (FNV-1a) and looks in exactly one slot. On a miss the new text replaces
  // whatever that slot held, so the cache never grows. n must not exceed kMaxBytes, the size of a
  // slot's byte array; readUtf8 checks this before calling.
  QString get(const char* data, std::size_t n) {
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<std::uint8_t>(data[i])) * 16777619u;
    Slot& slot = _slots[h & (kSlots - 1)];
    // Different texts can share a slot, so the length and the bytes decide, not the hash.
    if (slot.used && slot.length == n && std::memcmp(slot.bytes, data, n) == 0) return slot.text;
    slot.used = true;
    slot.length = static_cast<std::uint8_t>(n);
    std::memcpy(slot.bytes, data, n);
    slot.text = QString::fromUtf8(data, static_cast<qsizetype>(n));
    return slot.text;
  }

 private:
  // A power of two, so that the mask in get() yields an index from 0 to 1023.
  static constexpr std::size_t kSlots = 1024;
  struct Slot {
    bool used = false;
    std::uint8_t length = 0;
    char bytes[kMaxBytes];
    QString text;
  };
  std::array<Slot, kSlots> _slots;
};

}  // namespace

void BinaryReader::skipBytes(std::size_t n) {
  need(n);
  _pos += n;
}

QString BinaryReader::readUtf8(std::size_t n) {
  need(n);
  const char* p = _data + _pos;
  _pos += n;
  if (n == 0) return QString();
  if (n <= ShortTextCache::kMaxBytes) {
    // One cache per thread, so the slots need no lock when several threads read at once.
    thread_local ShortTextCache cache;
    return cache.get(p, n);
  }
  return QString::fromUtf8(p, static_cast<qsizetype>(n));
}

Value BinaryReader::read() {
  DepthGuard guard;
  const std::uint8_t tag = readByte();
  switch (tag) {
    case tags::kNull:
      return Value();
    case tags::kInt:
      // Integers are stored as doubles, which hold whole numbers exactly up to 2^53.
      return Value(doubleToInt(readDouble()));
    case tags::kReal:
      return Value(readDouble());
    case tags::kBool:
      return Value(readByte() != 0);
    case tags::kText: {
      const std::uint32_t n = readUint32();
      return Value(readUtf8(n));
    }
    case tags::kList: {
      const std::uint32_t n = readUint32();
      // Checked before reserve(), so a damaged count, say four billion with 100 bytes left, throws
      // instead of asking for that much memory.
      need(n);  // every element takes at least its tag byte
      ValueList list;
      list.reserve(n);
      for (std::uint32_t i = 0; i < n; ++i) list.push_back(read());
      return Value(std::move(list));
    }
    case tags::kMap: {
      const std::uint32_t n = readUint32();
      // A key and a value take at least one tag byte each. The count is widened first so that
      // doubling cannot wrap where size_t is 64 bits wide.
      need(static_cast<std::size_t>(n) * 2);
      ValueMap map;
      map.reserve(n);
      for (std::uint32_t i = 0; i < n; ++i) {
        Value k = read();
        Value v = read();
        map.emplace_back(std::move(k), std::move(v));
      }
      return Value(std::move(map));
    }
    case tags::kTime: {
      const double ms = readDouble();
      const bool utc = readByte() != 0;
      // Clamp to what a microsecond count can hold (about ±292,000 years).
      constexpr std::int64_t kLimitMs = 9'000'000'000'000'000LL;  // microseconds then stay in range
      const std::int64_t whole = std::clamp<std::int64_t>(doubleToInt(ms), -kLimitMs, kLimitMs);
      return Value(DateTime::fromMicros(whole * 1000, utc));
    }
    default:
      break;
  }
  // Tags from kFirstType up carry a type id: the writer adds kFirstType and this subtracts it.
  if (tag >= tags::kFirstType) {
    const TypeAdapter* a = _registry ? _registry->adapter(static_cast<std::uint8_t>(tag - tags::kFirstType)) : nullptr;
    if (a) return a->read(*this);
  }
  throw BoxError("Cannot read, unknown typeId: " + std::to_string(tag) + ". Did you forget to register an adapter?");
}

ValueShape BinaryReader::skip() {
  DepthGuard guard;
  const std::uint8_t tag = readByte();
  switch (tag) {
    case tags::kNull:
      return {tag};
    case tags::kInt:
    case tags::kReal:
      need(8);
      _pos += 8;
      return {tag};
    case tags::kBool:
      need(1);
      _pos += 1;
      return {tag};
    case tags::kText: {
      const std::uint32_t n = readUint32();
      need(n);
      _pos += n;
      return {tag};
    }
    case tags::kList: {
      const std::uint32_t n = readUint32();
      need(n);
      for (std::uint32_t i = 0; i < n; ++i) skip();
      return {tag};
    }
    case tags::kMap: {
      const std::uint32_t n = readUint32();
      need(static_cast<std::size_t>(n) * 2);
      // Starts true, so an empty map counts as holding only texts.
      bool texts = true;
      for (std::uint32_t i = 0; i < n; ++i) {
        // Key and value are stepped over in separate statements, before the test below: inside its
        // && chain, a failed check would leave bytes unread.
        const ValueShape k = skip();
        const ValueShape v = skip();
        texts = texts && k.tag == tags::kText && v.tag == tags::kText;
      }
      return {tag, texts};
    }
    case tags::kTime:
      need(8);
      _pos += 8;
      need(1);
      _pos += 1;
      return {tag};
    default:
      break;
  }
  if (tag >= tags::kFirstType) {
    const TypeAdapter* a = _registry ? _registry->adapter(static_cast<std::uint8_t>(tag - tags::kFirstType)) : nullptr;
    if (a) {
      // The adapter has to leave the position just behind the record, since the next value is read
      // from there.
      a->skim(*this);
      return {tag};
    }
  }
  throw BoxError("Cannot read, unknown typeId: " + std::to_string(tag) + ". Did you forget to register an adapter?");
}

}  // namespace sonavi
