#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "store/binary_reader.h"
#include "store/binary_writer.h"
#include "store/box_index.h"
#include "store/crc32.h"
#include "store/frame_format.h"
#include "store/slot_index.h"

namespace sonavi {

class TypeRegistry;

// Appends one frame (length, key, optional value, CRC-32) to the writer and
// returns its length. A null value pointer makes a deletion frame.
std::uint32_t appendFrame(BinaryWriter& writer, const BoxKey& key, const Value* value);

// What reading a box file's bytes found.
struct FrameScan {
  // The live entries after applying every whole frame, undecoded: in key
  // order, read in place; or, when some text key is not well-formed UTF-8,
  // in the index under their decoded keys.
  std::vector<Slot> live;
  BoxIndex index;
  std::size_t validLength = 0;  // where the first damaged frame starts, else the size
  bool damaged = false;         // a torn or corrupted tail follows validLength
  frame::ScanStop stop = frame::ScanStop::endOfFile;  // why the scan ended at validLength
  int superseded = 0;           // frames that replaced or removed a live entry
  int frameCount = 0;

  std::size_t liveCount() const { return live.size() + index.size(); }

  // Only a crash in the middle of an append left the tail: it can be cut
  // without keeping its bytes.
  bool tornOnly() const { return stop == frame::ScanStop::tornFrame; }
};

// Reads every frame of a box file. Stops quietly at a damaged frame (torn,
// bad length or bad checksum) and says why in FrameScan::stop; throws
// BoxDamagedError, naming the offset and the reason, for undecodable content.
// Values are checked but not built: frameValue() builds one.
FrameScan scanFrames(const char* data, std::size_t size, const TypeRegistry* registry);

// Every live entry of a scan over data, in key order: its key and its frame.
void forEachLiveFrame(const FrameScan& scan, const char* data,
                      const std::function<void(const BoxKey&, std::uint64_t imageOffset, std::uint32_t length)>& visit);

// The value of a whole frame of a scan over data (the frame at
// imageOffset); null for a deletion frame.
Value frameValue(const char* data, std::uint64_t imageOffset, std::uint32_t length, const TypeRegistry* registry);
// A reader at the start of that frame's value (nothing left: a deletion).
BinaryReader frameValueReader(const char* data, std::uint64_t imageOffset, std::uint32_t length,
                              const TypeRegistry* registry);

}  // namespace sonavi
