#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sonavi::frame {

// One frame of a box file, all integers little-endian:
//
//   length L (4) | key kind (1) | key | value (absent for a deletion) | CRC-32 (4)
//
// L counts the whole frame, its own 4 bytes and the checksum included. The
// CRC-32 (zlib's) covers bytes 0 to L - 5.
constexpr std::size_t kLengthSize = 4;
constexpr std::size_t kChecksumSize = 4;
// The smallest length a frame can claim: its length field and its checksum.
constexpr std::size_t kMinLength = kLengthSize + kChecksumSize;

// Key kinds, the byte after the length.
constexpr std::uint8_t kIntKeyKind = 0;   // followed by an unsigned 32-bit key
constexpr std::uint8_t kTextKeyKind = 1;  // followed by one length byte K and K bytes of UTF-8
constexpr std::size_t kKindSize = 1;
constexpr std::size_t kIntKeySize = 4;
constexpr std::size_t kTextKeyLengthSize = 1;
// A text key's length lives in one byte.
constexpr std::size_t kMaxTextKeyBytes = 255;

// The little-endian 32-bit integer at p.
inline std::uint32_t readLe32(const char* p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(p[i])) << (8 * i);
  return v;
}

// Why reading a box file's frames stopped. Each check of the scanner, in the
// order it runs on a frame at offset O:
enum class ScanStop {
  // Every byte of the file belongs to a whole frame.
  endOfFile,
  // Fewer than 4 bytes remain, or the length runs past the end of the file
  // and no whole frame starts anywhere after O: an append that a crash cut
  // short. The only stop that is cut without keeping a copy of the bytes.
  tornFrame,
  // The length runs past the end of the file, yet a whole frame starts after
  // O: the length field itself is damaged, not the write.
  lengthPastEnd,
  // L < kMinLength: no frame can be that short.
  impossibleLength,
  // The stored CRC-32 differs from the one over the frame's bytes.
  checksumMismatch,
  // The checksum holds but the key kind is neither 0 nor 1 (undecodable).
  unknownKeyKind,
  // The checksum holds but the key or value cannot be decoded: a tag without
  // a decoder, a value running past its frame, a record missing a field.
  undecodableContent,
};

// Short English words for logs and the tool ("checksum mismatch").
const char* describe(ScanStop stop);

}  // namespace sonavi::frame
