#pragma once

#include <QString>
#include <compare>
#include <cstdint>
#include <map>
#include <cstring>

#include "store/bulk_memory.h"
#include "store/value.h"

namespace sonavi {

// Code unit by code unit (the order QString::compare gives), inline and four
// units at a time: the open compares every key it reads with the last one.
inline bool lessUtf16(const QString& a, const QString& b) {
  const char16_t* x = reinterpret_cast<const char16_t*>(a.constData());
  const char16_t* y = reinterpret_cast<const char16_t*>(b.constData());
  const std::size_t nx = static_cast<std::size_t>(a.size());
  const std::size_t ny = static_cast<std::size_t>(b.size());
  const std::size_t n = nx < ny ? nx : ny;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    std::uint64_t wx, wy;
    std::memcpy(&wx, x + i, 8);
    std::memcpy(&wy, y + i, 8);
    if (wx != wy) break;
  }
  for (; i < n; ++i) {
    if (x[i] != y[i]) return x[i] < y[i];
  }
  return nx < ny;
}

// A key of a box: an unsigned 32-bit integer or a text. Integer keys sort
// before text keys; texts sort by their UTF-16 code units.
struct BoxKey {
  bool isInt = false;
  std::uint32_t intKey = 0;
  QString textKey;

  static BoxKey text(QString s) { return {false, 0, std::move(s)}; }
  static BoxKey integer(std::uint32_t i) { return {true, i, {}}; }

  bool operator<(const BoxKey& o) const {
    if (isInt != o.isInt) return isInt;
    if (isInt) return intKey < o.intKey;
    return lessUtf16(textKey, o.textKey);
  }
  bool operator==(const BoxKey& o) const {
    return isInt == o.isInt && (isInt ? intKey == o.intKey : textKey == o.textKey);
  }
};

// The key of a frame, read in place from the bytes a box kept from open: an
// unsigned 32-bit integer, or a view of the key's UTF-8 bytes.
struct KeyView {
  bool isInt = false;
  std::uint32_t intKey = 0;
  const char* text = nullptr;
  std::size_t size = 0;
};

// A key as a visit of a box sees it: an entry written since open shows its
// key, one read at open a view of the key's bytes, and the text is built
// only when asked for.
class EntryKey {
 public:
  explicit EntryKey(const BoxKey& key) : _key(&key) {}
  explicit EntryKey(const KeyView& view) : _view(view) {}
  bool isInt() const { return _key ? _key->isInt : _view.isInt; }
  std::uint32_t intKey() const { return _key ? _key->intKey : _view.intKey; }
  // The text of a text key (empty for an integer key).
  QString text() const {
    if (_key) return _key->textKey;
    return _view.isInt ? QString() : QString::fromUtf8(_view.text, static_cast<qsizetype>(_view.size));
  }

 private:
  const BoxKey* _key = nullptr;
  KeyView _view;
};

// One live entry of a box's tree and where its frame lies in the box file:
// written since open, or read at open from a file whose keys are not all
// well-formed UTF-8. One read at open stays undecoded (its frame checked, its
// value not built) until it is first read; its frame then lies at imageOffset
// in the bytes the box kept from open, which compaction does not move.
struct BoxEntry {
  mutable Value value;
  std::uint64_t offset = 0;
  std::uint64_t imageOffset = 0;
  std::uint32_t length = 0;
  mutable bool decoded = true;

  static BoxEntry decodedValue(Value v, std::uint64_t offset, std::uint32_t length) {
    return BoxEntry{std::move(v), offset, 0, length, true};
  }
  static BoxEntry undecoded(std::uint64_t offset, std::uint32_t length) {
    return BoxEntry{Value(), offset, offset, length, false};
  }
};

// The nodes come from a pool of large blocks: many entries written or read
// into the tree cost few heap allocations.
using BoxIndex = std::map<BoxKey, BoxEntry, std::less<BoxKey>, PoolAllocator<std::pair<const BoxKey, BoxEntry>>>;

}  // namespace sonavi
