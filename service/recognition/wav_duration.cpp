/*
 * Walks the chunks of a RIFF file up to its data chunk and works out the seconds from the bytes
 * after that chunk's header. The fmt chunk has to come before it, since its frame size and sample
 * rate turn bytes into time; both are checked to be above zero, which keeps the division defined.
 */
#include "recognition/wav_duration.h"

#include <cstdint>
#include <cstring>
#include <fstream>

namespace sonavi::service {

namespace {

// Each byte is widened before its shift, as p[3] << 24 in plain int could overflow.
uint32_t le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

struct Format {
  uint32_t sampleRate = 0;
  uint32_t frameBytes = 0;
};

}  // namespace

std::optional<double> wavSeconds(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  const auto fileSize = static_cast<uint64_t>(in.tellg());
  in.seekg(0);
  unsigned char riff[12];
  if (!in.read(reinterpret_cast<char*>(riff), sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0)
    return std::nullopt;
  std::optional<Format> format;
  uint64_t offset = sizeof riff;
  while (offset + 8 <= fileSize) {
    unsigned char header[8];
    in.seekg(static_cast<std::streamoff>(offset));
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return std::nullopt;
    const uint32_t size = le32(header + 4);
    if (std::memcmp(header, "fmt ", 4) == 0) {
      unsigned char fmt[16];
      if (size < sizeof fmt || !in.read(reinterpret_cast<char*>(fmt), sizeof fmt)) return std::nullopt;
      const uint16_t encoding = le16(fmt);
      const uint16_t channels = le16(fmt + 2);
      const uint32_t sampleRate = le32(fmt + 4);
      const uint16_t bits = le16(fmt + 14);
      // 1 integer PCM, 3 float, 0xfffe extensible (PCM or float in practice).
      if (encoding != 1 && encoding != 3 && encoding != 0xfffe) return std::nullopt;
      if (channels == 0 || sampleRate == 0 || bits == 0 || bits > 64) return std::nullopt;
      // Bits are rounded up to whole bytes: 12-bit stereo makes 2 * 2 = 4 bytes a frame.
      format = Format{sampleRate, static_cast<uint32_t>(channels) * ((bits + 7u) / 8u)};
    } else if (std::memcmp(header, "data", 4) == 0) {
      if (!format) return std::nullopt;
      // With 32000 bytes of 16-bit mono at 16000 Hz this gives 32000 / (2 * 16000) = 1 s.
      const uint64_t dataBytes = fileSize - (offset + 8);
      return static_cast<double>(dataBytes) / (static_cast<double>(format->frameBytes) * format->sampleRate);
    }
    // Chunks are padded to an even length, so a size of 5 moves on by 8 + 5 + 1 = 14. The 64-bit
    // sum cannot wrap for a huge size.
    offset += 8 + static_cast<uint64_t>(size) + (size & 1u);
  }
  return std::nullopt;
}

}  // namespace sonavi::service
