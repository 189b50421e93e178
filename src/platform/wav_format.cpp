/*
 * Builds the canonical WAV header and, in the other direction, walks a file's chunks to find its
 * samples. The reader checks the RIFF and WAVE tags, then steps from chunk to chunk until it meets
 * a data chunk, which must follow an accepted fmt chunk. The DataChunk it returns carries the
 * format that duration() needs to turn a byte count into time.
 */
#include "platform/wav_format.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstring>

namespace sonavi::wav {

namespace {

void putU16(QByteArray& out, int at, std::uint16_t v) { qToLittleEndian(v, out.data() + at); }
void putU32(QByteArray& out, int at, std::uint32_t v) { qToLittleEndian(v, out.data() + at); }

// A read may return fewer bytes than asked, or -1 on an error; both count as failure.
bool readExactly(QIODevice& device, char* into, qint64 size) { return device.read(into, size) == size; }

}  // namespace

QByteArray header(const PcmFormat& format, std::uint32_t dataBytes) {
  QByteArray out(kHeaderSize, '\0');
  out.replace(0, 4, "RIFF");
  // The RIFF size leaves out the tag and the size field itself: 32000 bytes of samples give 32000
  // + 44 - 8 = 32036.
  putU32(out, kRiffSizeOffset, dataBytes + kHeaderSize - 8);
  out.replace(8, 4, "WAVE");
  out.replace(12, 4, "fmt ");
  putU32(out, 16, 16);
  putU16(out, 20, kFormatPcm);
  putU16(out, 22, static_cast<std::uint16_t>(format.channels));
  putU32(out, 24, static_cast<std::uint32_t>(format.sampleRate));
  putU32(out, 28, static_cast<std::uint32_t>(format.sampleRate * format.bytesPerFrame()));
  putU16(out, 32, static_cast<std::uint16_t>(format.bytesPerFrame()));
  putU16(out, 34, static_cast<std::uint16_t>(format.bitsPerSample));
  out.replace(36, 4, "data");
  putU32(out, kDataSizeOffset, dataBytes);
  return out;
}

std::optional<DataChunk> readDataChunk(QIODevice& device) {
  const qint64 fileSize = device.size();
  if (!device.seek(0)) return std::nullopt;
  std::array<char, 12> riff{};
  if (!readExactly(device, riff.data(), riff.size())) return std::nullopt;
  if (std::memcmp(riff.data(), "RIFF", 4) != 0 || std::memcmp(riff.data() + 8, "WAVE", 4) != 0) return std::nullopt;

  std::optional<PcmFormat> format;
  qint64 at = 12;
  while (at + 8 <= fileSize) {
    if (!device.seek(at)) return std::nullopt;
    std::array<char, 8> chunk{};
    if (!readExactly(device, chunk.data(), chunk.size())) return std::nullopt;
    // Held in 64 bits so that a size such as 0xFFFFFFFF stays positive and adding it to an offset
    // does not wrap.
    const qint64 size = qFromLittleEndian<std::uint32_t>(chunk.data() + 4);
    const qint64 body = at + 8;
    if (std::memcmp(chunk.data(), "fmt ", 4) == 0) {
      if (size < 16) return std::nullopt;  // too short to say what the samples are
      std::array<char, 16> fmt{};
      if (!readExactly(device, fmt.data(), fmt.size())) return std::nullopt;
      const auto tag = qFromLittleEndian<std::uint16_t>(fmt.data());
      PcmFormat f;
      f.channels = qFromLittleEndian<std::uint16_t>(fmt.data() + 2);
      f.sampleRate = static_cast<int>(qFromLittleEndian<std::uint32_t>(fmt.data() + 4));
      f.bitsPerSample = qFromLittleEndian<std::uint16_t>(fmt.data() + 14);
      const bool bitsKnown = f.bitsPerSample == 8 || f.bitsPerSample == 16 || f.bitsPerSample == 24 || f.bitsPerSample == 32;
      if (tag != kFormatPcm || !bitsKnown || f.channels < 1 || f.channels > 8 || f.sampleRate <= 0) {
        return std::nullopt;
      }
      format = f;
    } else if (std::memcmp(chunk.data(), "data", 4) == 0) {
      if (!format) return std::nullopt;  // samples before their description
      const qint64 available = fileSize - body;
      const qint64 bytes = std::min(size, available);
      const qint64 frame = format->bytesPerFrame();
      // The frame size cannot be zero, as the fmt check demands at least one channel and 8 bits. A
      // partial last frame is dropped: 1003 bytes of 16-bit stereo give 1003 - 3 = 1000.
      return DataChunk{*format, body, bytes - bytes % frame};
    }
    // A 5-byte chunk at 36 leads to 36 + 8 + 5 + 1 = 50. The step is at least 8 bytes even for an
    // empty chunk, so the loop ends.
    at = body + size + (size & 1);  // chunks are padded to an even length
  }
  return std::nullopt;
}

// Counts whole frames, then multiplies before dividing so that parts of a second survive: 8000
// bytes of 16 kHz mono 16-bit are 4000 frames, and 4000 * 1000 / 16000 = 250 ms. A format with no
// frame size or rate gives zero instead of a division by zero.
std::chrono::milliseconds duration(const PcmFormat& format, qint64 bytes) {
  const qint64 frameBytes = format.bytesPerFrame();
  if (frameBytes <= 0 || format.sampleRate <= 0) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(bytes / frameBytes * 1000 / format.sampleRate);
}

}  // namespace sonavi::wav
