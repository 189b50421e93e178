#include "store/slot_index.h"

#include <algorithm>

#include "store/frame_format.h"
#include "store/utf8_order.h"

namespace sonavi {

namespace {

std::uint32_t readLe32(const char* p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(p[i])) << (8 * i);
  return v;
}

}  // namespace

KeyView keyAt(const char* image, std::uint64_t offset) {
  const char* p = image + offset + frame::kLengthSize;
  KeyView key;
  if (static_cast<std::uint8_t>(p[0]) == frame::kIntKeyKind) {
    key.isInt = true;
    key.intKey = readLe32(p + frame::kKindSize);
  } else {
    key.size = static_cast<std::uint8_t>(p[frame::kKindSize]);
    key.text = p + frame::kKindSize + frame::kTextKeyLengthSize;
  }
  return key;
}

int compareKeys(const KeyView& a, const KeyView& b) {
  if (a.isInt != b.isInt) return a.isInt ? -1 : 1;
  if (a.isInt) return a.intKey < b.intKey ? -1 : (a.intKey > b.intKey ? 1 : 0);
  return compareUtf8InUtf16Order(a.text, a.size, b.text, b.size);
}

void SlotIndexBuilder::add(std::uint64_t offset, std::uint32_t length, bool removal) {
  if (_ascending && (removal || (!_frames.empty() &&
                                 compareKeys(keyAt(_image, _frames.back().offset), keyAt(_image, offset)) >= 0))) {
    _ascending = false;
  }
  _frames.push_back({offset, length, removal});
}

std::vector<Slot> SlotIndexBuilder::finish(int& superseded) {
  superseded = 0;
  std::vector<Slot> out;
  out.reserve(_frames.size());
  if (_ascending) {
    for (const Frame& f : _frames) out.push_back({f.offset, f.length});
    return out;
  }
  // File order stays within a key, so its frames replay as they were written.
  std::stable_sort(_frames.begin(), _frames.end(), [this](const Frame& x, const Frame& y) {
    return compareKeys(keyAt(_image, x.offset), keyAt(_image, y.offset)) < 0;
  });
  for (std::size_t i = 0; i < _frames.size();) {
    const KeyView key = keyAt(_image, _frames[i].offset);
    std::size_t end = i + 1;
    while (end < _frames.size() && compareKeys(keyAt(_image, _frames[end].offset), key) == 0) ++end;
    const Frame* live = nullptr;
    for (std::size_t j = i; j < end; ++j) {
      if (live) ++superseded;
      live = _frames[j].removal ? nullptr : &_frames[j];
    }
    if (live) out.push_back({live->offset, live->length});
    i = end;
  }
  return out;
}

}  // namespace sonavi
