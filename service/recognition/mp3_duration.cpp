/*
 * Adds up the playing time of an MPEG audio file by walking from frame header to frame header.
 * mp3Seconds loads the whole file, skips a leading ID3v2 tag and asks frameAt what lies at each
 * position. A frame moves the walk on by its own size, anything else by one byte.
 */
#include "recognition/mp3_duration.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace sonavi::service {

namespace {

struct Frame {
  // Header and padding included: the distance to the next frame's header.
  std::size_t bytes = 0;
  int samples = 0;
  int sampleRate = 0;
};

// kbit/s by [MPEG-1 or not][layer 1..3][index].
constexpr int bitrates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};

// Reads the four header bytes at a position; nothing when they do not fit in the data, lack the
// eleven sync bits or hold a reserved value.
std::optional<Frame> frameAt(const std::vector<unsigned char>& data, std::size_t at) {
  if (at + 4 > data.size() || data[at] != 0xff || (data[at + 1] & 0xe0) != 0xe0) return std::nullopt;
  const int version = (data[at + 1] >> 3) & 3;  // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
  const int layerBits = (data[at + 1] >> 1) & 3;  // 1 layer III, 2 layer II, 3 layer I
  const int bitrateIndex = data[at + 2] >> 4;
  const int rateIndex = (data[at + 2] >> 2) & 3;
  const int padding = (data[at + 2] >> 1) & 1;
  if (version == 1 || layerBits == 0 || rateIndex == 3) return std::nullopt;
  const bool mpeg1 = version == 3;
  const int layer = 4 - layerBits;
  const int kbps = bitrates[mpeg1 ? 0 : 1][layer - 1][bitrateIndex];
  // Indexes 0 and 15 have no rate in the table. Refusing them also keeps bytes above zero, which
  // the walk in mp3Seconds needs to end.
  if (kbps == 0) return std::nullopt;
  static constexpr int rates[3] = {44100, 48000, 32000};
  const int sampleRate = rates[rateIndex] / (mpeg1 ? 1 : version == 2 ? 2 : 4);
  Frame frame;
  frame.sampleRate = sampleRate;
  if (layer == 1) {
    frame.samples = 384;
    frame.bytes = static_cast<std::size_t>((12 * kbps * 1000 / sampleRate + padding) * 4);
  } else {
    frame.samples = layer == 3 && !mpeg1 ? 576 : 1152;
    // MPEG-1 layer III at 128 kbit/s and 44100 Hz: 144 * 128 * 1000 / 44100 = 417 bytes, 418 with
    // padding.
    frame.bytes = static_cast<std::size_t>(frame.samples / 8 * kbps * 1000 / sampleRate + padding);
  }
  return frame;
}

}  // namespace

std::optional<double> mp3Seconds(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t at = 0;
  if (data.size() >= 10 && data[0] == 'I' && data[1] == 'D' && data[2] == '3') {
    // The tag size has seven bits per byte: 0, 0, 2, 1 means 2 * 128 + 1 = 257.
    const std::size_t tagBytes = (std::size_t{data[6]} & 0x7f) << 21 | (std::size_t{data[7]} & 0x7f) << 14 |
                                 (std::size_t{data[8]} & 0x7f) << 7 | (std::size_t{data[9]} & 0x7f);
    // The size leaves out the 10-byte header and, when the flag is set, the 10-byte footer.
    at = 10 + tagBytes + ((data[5] & 0x10) ? 10 : 0);
  }
  const auto first = frameAt(data, at);
  if (!first || !frameAt(data, at + first->bytes)) return std::nullopt;
  // Every frame whose header is sound counts; bytes between frames (tags, damage) are stepped over.
  double seconds = 0;
  while (at < data.size()) {
    const auto frame = frameAt(data, at);
    if (!frame) {
      ++at;
      continue;
    }
    seconds += static_cast<double>(frame->samples) / frame->sampleRate;
    at += frame->bytes;
  }
  return seconds;
}

}  // namespace sonavi::service
