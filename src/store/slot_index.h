#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "store/box_index.h"

namespace sonavi {

// The key of the whole, checked frame that starts at offset.
KeyView keyAt(const char* image, std::uint64_t offset);

// Integer keys first, in number order; then texts in the order of their
// UTF-16 code units: -1, 0 or 1.
int compareKeys(const KeyView& a, const KeyView& b);

// A key of the index against a key read in place: -1, 0 or 1. The text
// must be well-formed UTF-8.
int compareKeys(const BoxKey& a, const KeyView& b);
// Whether a text key read in place starts with prefix.
bool keyStartsWith(const KeyView& key, const QString& prefix);

// One entry read at open: its frame in the box file (fileOffset). Until a
// compaction moves it that is also where it lies in the bytes kept from
// open; the box keeps those places aside when it first compacts (16 bytes a
// slot instead of 24: a large log has hundreds of thousands). An entry
// written again or removed after open is no longer live.
struct Slot {
  std::uint64_t fileOffset = 0;
  std::uint32_t length = 0;
  bool live = true;
};

// Gathers the frames of a box file in file order and gives the live entries
// in key order: the last frame of a key wins, and a frame without a value
// removes its key.
class SlotIndexBuilder {
 public:
  explicit SlotIndexBuilder(const char* image) : _image(image) {}

  void put(std::uint64_t offset, std::uint32_t length) { add(offset, length, false); }
  void remove(std::uint64_t offset, std::uint32_t length) { add(offset, length, true); }

  // The live entries in key order. superseded: frames whose key a later
  // frame replaced or removed while it was live.
  std::vector<Slot> finish(int& superseded);

 private:
  struct Frame {
    std::uint64_t offset;
    std::uint32_t length;
    bool removal;
  };
  void add(std::uint64_t offset, std::uint32_t length, bool removal);
  KeyView keyOf(const Frame& f) const { return keyAt(_image, f.offset); }
  // The frames in key order, a key's frames in file order.
  std::vector<Frame> inKeyOrder();

  // Keys with a time stamp arrive ascending, or as a few ascending runs
  // woven together (log ids of words and of sentences, written as the
  // reviews happen): each frame goes to the first run it extends, and the
  // runs are merged at the end. More runs than this, and the frames are
  // sorted instead.
  static constexpr std::size_t kMaxRuns = 4;
  const char* _image;
  std::vector<std::vector<Frame>> _runs;
  std::vector<Frame> _unsorted;  // every frame, once the runs gave up
  bool _sorting = false;
};

}  // namespace sonavi
