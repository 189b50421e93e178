#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sonavi {

// The key of a frame, read in place from the bytes a box kept from open: an
// unsigned 32-bit integer, or a view of the key's UTF-8 bytes.
struct KeyView {
  bool isInt = false;
  std::uint32_t intKey = 0;
  const char* text = nullptr;
  std::size_t size = 0;
};

// The key of the whole, checked frame that starts at offset.
KeyView keyAt(const char* image, std::uint64_t offset);

// Integer keys first, in number order; then texts in the order of their
// UTF-16 code units: -1, 0 or 1.
int compareKeys(const KeyView& a, const KeyView& b);

// One live entry read at open: its frame in the kept bytes.
struct Slot {
  std::uint64_t offset = 0;
  std::uint32_t length = 0;
  bool operator==(const Slot&) const = default;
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
