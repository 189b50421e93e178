#pragma once

#include <QByteArray>
#include <QIODevice>
#include <chrono>
#include <cstdint>
#include <optional>

namespace sonavi {

// The facts of the WAV files the voice recorder writes and its playback reads,
// kept in one place: a RIFF file with a "fmt " chunk for linear PCM and one
// "data" chunk. All numbers are little-endian.
//
// What the recorder writes is always the canonical 44-byte form:
//   0 "RIFF", 4 u32 file size - 8, 8 "WAVE",
//   12 "fmt ", 16 u32 16, 20 u16 1 (PCM), 22 u16 channels, 24 u32 sample rate,
//   28 u32 byte rate, 32 u16 block align, 34 u16 bits per sample,
//   36 "data", 40 u32 data size, 44 the samples.
namespace wav {

inline constexpr int kHeaderSize = 44;
inline constexpr int kRiffSizeOffset = 4;
inline constexpr int kDataSizeOffset = 40;
inline constexpr std::uint16_t kFormatPcm = 1;

struct PcmFormat {
  int sampleRate = 0;
  int channels = 0;
  int bitsPerSample = 0;
  int bytesPerFrame() const { return channels * (bitsPerSample / 8); }
  bool operator==(const PcmFormat&) const = default;
};

// The canonical header for `dataBytes` bytes of samples in `format`.
QByteArray header(const PcmFormat& format, std::uint32_t dataBytes);

// Where the samples of a WAV file are.
struct DataChunk {
  PcmFormat format;
  qint64 offset = 0;  // from the file's start
  qint64 size = 0;    // in bytes, whole frames only
};

// Reads the chunk list of a WAV file from `device` (opened for reading, at
// any position). Accepts linear PCM of 8, 16, 24 or 32 bits with 1 to 8
// channels, and skips chunks it does not know (LIST, fact, ...). A data size
// larger than what the file holds (a header never fixed up, a stream's
// 0xFFFFFFFF) means "to the end of the file". Absent when the file is not
// such a WAV file.
std::optional<DataChunk> readDataChunk(QIODevice& device);

// How long `bytes` of samples in `format` play.
std::chrono::milliseconds duration(const PcmFormat& format, qint64 bytes);

}  // namespace wav

}  // namespace sonavi
