// The WAV facts the recorder writes and the playback reads.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QtEndian>

#include "platform/wav_format.h"
#include "support/temp_dir.h"
#include "voice_test_support.h"

namespace sonavi::test {
namespace {

using wav::PcmFormat;

// Builds small WAV files in memory and checks the header that wav::header writes and the data
// chunk that wav::readDataChunk finds. The byte helpers nest: integers go into a chunk body,
// chunks go into a RIFF wrapper, and the finished bytes are read through a QBuffer. One test
// round-trips the project's own headers, one feeds hand-built good and bad files, and the last
// compares a generated speech file with what sox reports.
QByteArray u16(quint16 v) {
  QByteArray b(2, '\0');
  qToLittleEndian(v, b.data());
  return b;
}
QByteArray u32(quint32 v) {
  QByteArray b(4, '\0');
  qToLittleEndian(v, b.data());
  return b;
}
// `declared` replaces only the size field, so a chunk can claim a length its body does not have.
QByteArray chunk(const char* id, const QByteArray& body, std::optional<quint32> declared = std::nullopt) {
  QByteArray c = QByteArray(id, 4) + u32(declared.value_or(static_cast<quint32>(body.size()))) + body;
  // RIFF chunks start at even offsets, and the pad byte is not counted in the size: "INFOabc"
  // declares 7 but takes 8 + 7 + 1 = 16 bytes.
  if (body.size() % 2) c += '\0';
  return c;
}
QByteArray fmtBody(quint16 tag, quint16 channels, quint32 rate, quint16 bits) {
  // Bytes per frame: 2 channels of 16 bits give 4. The division truncates, so 1 channel of 12 bits
  // gives 1.
  const quint16 align = static_cast<quint16>(channels * bits / 8);
  return u16(tag) + u16(channels) + u32(rate) + u32(rate * align) + u16(align) + u16(bits);
}
// The size field leaves out "RIFF" and itself, so only the 4 bytes of "WAVE" are added to the
// chunks.
QByteArray riff(const QByteArray& chunks) { return "RIFF" + u32(static_cast<quint32>(chunks.size() + 4)) + "WAVE" + chunks; }

std::optional<wav::DataChunk> read(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return wav::readDataChunk(buffer);
}

TEST(WavFormatTest, TheHeaderIsTheCanonicalFormAndReadsBack) {
  const struct {
    PcmFormat format;
    quint32 dataBytes;
  } cases[] = {
      {{16000, 1, 16}, 64000},
      {{44100, 2, 16}, 4 * 441},
      {{8000, 1, 8}, 3},
      {{48000, 2, 32}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format.sampleRate);
    const QByteArray header = wav::header(c.format, c.dataBytes);
    ASSERT_EQ(header.size(), wav::kHeaderSize);
    EXPECT_EQ(header.left(4), "RIFF");
    // 36 is the header after its first 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for the
    // data chunk's id and size. 3 data bytes give 39.
    EXPECT_EQ(qFromLittleEndian<quint32>(header.constData() + 4), c.dataBytes + 36);
    EXPECT_EQ(header.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(qFromLittleEndian<quint32>(header.constData() + 28),
              static_cast<quint32>(c.format.sampleRate * c.format.bytesPerFrame()));
    EXPECT_EQ(qFromLittleEndian<quint32>(header.constData() + 40), c.dataBytes);

    const auto chunk = read(header + QByteArray(static_cast<int>(c.dataBytes), '\1'));
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->format, c.format);
    EXPECT_EQ(chunk->offset, wav::kHeaderSize);
    // The reader reports whole frames only. Every case here divides evenly, for example 1764 bytes
    // in frames of 4, so nothing is cut off; the next test has a broken frame.
    EXPECT_EQ(chunk->size, c.dataBytes - c.dataBytes % c.format.bytesPerFrame());
  }
}

TEST(WavFormatTest, ReadsWhatOtherWritersMake) {
  const QByteArray samples(3200, '\2');
  struct Case {
    const char* name;
    QByteArray bytes;
    std::optional<wav::DataChunk> expected;
  };
  const PcmFormat mono16{16000, 1, 16};
  const QByteArray fmt = chunk("fmt ", fmtBody(1, 1, 16000, 16));
  // Expected offsets are sums of what precedes the samples: 12 for the RIFF header, 16 for the
  // padded LIST, 24 for fmt and 8 for the data chunk's own header make 60. In the cut file 3199
  // bytes remain, and frames of 2 bytes leave 3198.
  const Case cases[] = {
      // A LIST chunk (tags) and an odd-sized chunk (padded) before the samples.
      {"other chunks first", riff(chunk("LIST", "INFOabc") + fmt + chunk("data", samples)),
       wav::DataChunk{mono16, 12 + 16 + 24 + 8, 3200}},
      // A stream's header, never fixed up: the samples run to the end of the file.
      {"unknown data size", riff(fmt + chunk("data", samples, 0xFFFFFFFFu)), wav::DataChunk{mono16, 12 + 24 + 8, 3200}},
      // A file cut in the middle of a frame.
      {"cut file", riff(fmt + chunk("data", samples)).left(12 + 24 + 8 + 3199), wav::DataChunk{mono16, 12 + 24 + 8, 3198}},
      // An extensible fmt chunk longer than 16 bytes.
      {"long fmt", riff(chunk("fmt ", fmtBody(1, 1, 16000, 16) + u16(0)) + chunk("data", samples)),
       wav::DataChunk{mono16, 12 + 26 + 8, 3200}},
      {"not RIFF", "RIFX" + riff(fmt + chunk("data", samples)).mid(4), std::nullopt},
      {"not WAVE", riff(fmt + chunk("data", samples)).replace(8, 4, "AVI "), std::nullopt},
      {"samples before their format", riff(chunk("data", samples) + fmt), std::nullopt},
      {"floating-point samples", riff(chunk("fmt ", fmtBody(3, 1, 16000, 32)) + chunk("data", samples)), std::nullopt},
      {"no channels", riff(chunk("fmt ", fmtBody(1, 0, 16000, 16)) + chunk("data", samples)), std::nullopt},
      {"12-bit samples", riff(chunk("fmt ", fmtBody(1, 1, 16000, 12)) + chunk("data", samples)), std::nullopt},
      {"fmt too short", riff(chunk("fmt ", fmtBody(1, 1, 16000, 16).left(14)) + chunk("data", samples)), std::nullopt},
      {"no data chunk", riff(fmt), std::nullopt},
      {"empty", QByteArray(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = read(c.bytes);
    // Must come before the fields are read: if only one side has a value, the test ends here
    // instead of dereferencing an empty optional.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (!got) continue;
    EXPECT_EQ(got->format, c.expected->format);
    EXPECT_EQ(got->offset, c.expected->offset);
    EXPECT_EQ(got->size, c.expected->size);
  }
}

TEST(WavFormatTest, ReadsEspeakSpeechWithTheLengthSoxReads) {
  TempDir dir;
  const QString path = makeSpeech(dir.file(QStringLiteral("hello.wav")), QStringLiteral("Hello, how are you today?"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const auto chunk = wav::readDataChunk(file);
  ASSERT_TRUE(chunk);
  const SoxReport sox = soxReport(path);
  // The outer parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(chunk->format, (PcmFormat{sox.sampleRate, sox.channels, sox.bits}));
  // Sox gives seconds, so they are scaled to milliseconds; the tolerance of 1 allows for rounding.
  EXPECT_NEAR(wav::duration(chunk->format, chunk->size).count(), sox.seconds * 1000.0, 1.0);
}

}  // namespace
}  // namespace sonavi::test
