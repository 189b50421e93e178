/*
 * Turns the frames of a box file into a sorted list of live slots, reading keys in place from the
 * image instead of copying them. Frames are added in file order and spread over a few ascending
 * runs, or gathered for one sort once the runs are used up. Finishing merges or sorts them by key,
 * then file offset, and keeps a key's last frame unless it is a removal.
 */
#include "store/slot_index.h"

#include <algorithm>

#include "store/frame_format.h"
#include "store/utf8_order.h"

namespace sonavi {

using frame::readLe32;

// A kind other than integer is read as text, so the kind must be checked beforehand. A text view
// points into image and is valid only while those bytes stay.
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

int compareKeys(const BoxKey& a, const KeyView& b) {
  if (a.isInt != b.isInt) return a.isInt ? -1 : 1;
  if (a.isInt) return a.intKey < b.intKey ? -1 : (a.intKey > b.intKey ? 1 : 0);
  return compareUtf16WithUtf8(reinterpret_cast<const char16_t*>(a.textKey.constData()),
                              static_cast<std::size_t>(a.textKey.size()), b.text, b.size);
}

// An integer key never matches; an empty prefix matches every text key.
bool keyStartsWith(const KeyView& key, const QString& prefix) {
  return !key.isInt && utf8StartsWithUtf16(key.text, key.size, reinterpret_cast<const char16_t*>(prefix.constData()),
                                           static_cast<std::size_t>(prefix.size()));
}

void SlotIndexBuilder::add(std::uint64_t offset, std::uint32_t length, bool removal) {
  const Frame frame{offset, length, removal};
  if (_sorting) {
    _unsorted.push_back(frame);
    return;
  }
  const KeyView key = keyOf(frame);
  for (auto& run : _runs) {
    // Strictly smaller, so a run never holds a key twice. Keys 5, 9, 6, 10 give the runs 5, 9, 10
    // and 6; the same key five times in a row uses up four runs and switches to sorting.
    if (compareKeys(keyOf(run.back()), key) < 0) {
      run.push_back(frame);
      return;
    }
  }
  if (_runs.size() < kMaxRuns) {
    _runs.push_back({frame});
    return;
  }
  // Too many runs: every frame is sorted at the end.
  _sorting = true;
  // Joining the runs loses file order; the offset comparison in inKeyOrder restores it for equal
  // keys.
  for (auto& run : _runs) _unsorted.insert(_unsorted.end(), run.begin(), run.end());
  _runs.clear();
  _unsorted.push_back(frame);
}

std::vector<SlotIndexBuilder::Frame> SlotIndexBuilder::inKeyOrder() {
  // A key's frames lie in file order: a later one replaces or removes an
  // earlier one.
  auto before = [this](const Frame& x, const Frame& y) {
    const int c = compareKeys(keyOf(x), keyOf(y));
    return c < 0 || (c == 0 && x.offset < y.offset);
  };
  if (_sorting) {
    std::sort(_unsorted.begin(), _unsorted.end(), before);
    return std::move(_unsorted);
  }
  if (_runs.empty()) return {};
  if (_runs.size() == 1) return std::move(_runs.front());
  std::size_t total = 0;
  for (const auto& run : _runs) total += run.size();
  std::vector<Frame> merged;
  merged.reserve(total);
  std::vector<std::size_t> at(_runs.size(), 0);
  while (merged.size() < total) {
    std::size_t best = _runs.size();
    for (std::size_t r = 0; r < _runs.size(); ++r) {
      if (at[r] == _runs[r].size()) continue;
      // Equal keys can head several runs; the lower offset goes first.
      if (best == _runs.size() || before(_runs[r][at[r]], _runs[best][at[best]])) best = r;
    }
    merged.push_back(_runs[best][at[best]++]);
  }
  return merged;
}

std::vector<Slot> SlotIndexBuilder::finish(int& superseded) {
  superseded = 0;
  const std::vector<Frame> frames = inKeyOrder();
  _runs.clear();
  std::vector<Slot> out;
  out.reserve(frames.size());
  for (std::size_t i = 0; i < frames.size();) {
    const KeyView key = keyOf(frames[i]);
    std::size_t end = i + 1;
    while (end < frames.size() && compareKeys(keyOf(frames[end]), key) == 0) ++end;
    const Frame* live = nullptr;
    for (std::size_t j = i; j < end; ++j) {
      // Put, put, remove, remove of one key counts 2: the last removal finds nothing live.
      if (live) ++superseded;
      live = frames[j].removal ? nullptr : &frames[j];
    }
    if (live) out.push_back({live->offset, live->length, true});
    i = end;
  }
  return out;
}

}  // namespace sonavi
