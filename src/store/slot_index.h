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

  const char* _image;
  std::vector<Frame> _frames;
  // While every frame puts a key greater than the one before, the frames
  // are the answer as they stand (ids that carry a time stamp).
  bool _ascending = true;
};

}  // namespace sonavi
