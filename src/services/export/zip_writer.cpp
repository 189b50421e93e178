/*
 * Writes a zip file front to back without seeking. addEntry compresses a whole entry in memory,
 * writes its local header and body, and remembers the values that finish later repeats in the
 * central directory. The calls must run in that order, with finish last, because readers locate
 * entries through the directory. When something throws, the destructor only closes the file,
 * leaving an archive without a directory for the caller to discard.
 */
#include "services/export/zip_writer.h"

#include <zlib.h>

#include <limits>

#include "utils/app_exception.h"

namespace sonavi {

namespace {

constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kVersion = 20;     // 2.0: deflate
constexpr std::uint16_t kUtf8Names = 0x0800;  // general purpose flag bit 11
// 1980-01-01 00:00 in DOS date and time: the entries carry no meaningful time.
constexpr std::uint16_t kDosTime = 0;
// Year offset 0, month 1, day 1, giving 33. Months and days count from 1 in this format, so a
// plain zero would not be a valid date.
constexpr std::uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;

// Zip numbers are little-endian. Shifting out the bytes gives that order on any host: 0x04034b50
// is written as 50 4b 03 04.
void put16(QByteArray& out, std::uint16_t v) {
  out.append(char(v & 0xff));
  out.append(char(v >> 8));
}
void put32(QByteArray& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xff));
}

// Raw deflate (no zlib header), as zip's method 8 stores it.
QByteArray deflateRaw(const QByteArray& data) {
  z_stream z{};
  // Negative window bits select raw deflate with a 32 KiB window.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw AppException(QStringLiteral("压缩数据失败"));
  }
  QByteArray out;
  // deflateBound gives the worst-case size, so one deflate call with Z_FINISH can complete; any
  // result other than Z_STREAM_END is an error.
  out.resize(int(deflateBound(&z, uLong(data.size()))));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  const int rc = deflate(&z, Z_FINISH);
  const auto written = z.total_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw AppException(QStringLiteral("压缩数据失败"));
  out.resize(int(written));
  return out;
}

}  // namespace

ZipWriter::ZipWriter(const QString& path) : _file(path) {
  if (!_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw AppException(QStringLiteral("无法写入文件: ") + path);
  }
}

ZipWriter::~ZipWriter() {
  if (_file.isOpen()) _file.close();
}

void ZipWriter::_write(const QByteArray& bytes) {
  // QFile buffers its output, so a full disk may show up only at the flush in finish.
  if (_file.write(bytes) != bytes.size()) {
    throw AppException(QStringLiteral("写入文件失败（磁盘空间不足？）: ") + _file.fileName());
  }
}

void ZipWriter::addEntry(const QString& name, const QByteArray& data) {
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  if (std::uint64_t(data.size()) >= kMax || std::uint64_t(_file.pos()) >= kMax) {
    throw AppException(QStringLiteral("导出的文件太大"));
  }
  Entry e;
  e.name = name.toUtf8();
  e.size = std::uint32_t(data.size());
  e.crc = std::uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
  // Taken before the header is written, since the directory must point at the local header. With
  // the name "0" and a 100-byte body, the first entry takes 30 + 1 + 100 bytes, so the next offset
  // is 131.
  e.offset = std::uint32_t(_file.pos());
  QByteArray body = deflateRaw(data);
  // Equal size counts as no gain. Empty data deflates to a few bytes, so it is stored with size 0.
  if (body.size() < data.size()) {
    e.method = kDeflated;
  } else {
    body = data;
    e.method = kStored;
  }
  e.compressedSize = std::uint32_t(body.size());

  QByteArray header;
  put32(header, 0x04034b50);
  put16(header, kVersion);
  put16(header, kUtf8Names);
  put16(header, e.method);
  put16(header, kDosTime);
  put16(header, kDosDate);
  put32(header, e.crc);
  put32(header, e.compressedSize);
  put32(header, e.size);
  put16(header, std::uint16_t(e.name.size()));
  put16(header, 0);
  header.append(e.name);
  _write(header);
  _write(body);
  // Recorded only after both writes succeeded, so the directory does not list an entry whose write
  // failed.
  _entries.push_back(std::move(e));
}

void ZipWriter::finish() {
  // A second call does nothing.
  if (_finished) return;
  const auto directoryStart = std::uint32_t(_file.pos());
  QByteArray dir;
  for (const Entry& e : _entries) {
    put32(dir, 0x02014b50);
    put16(dir, kVersion);
    put16(dir, kVersion);
    put16(dir, kUtf8Names);
    put16(dir, e.method);
    put16(dir, kDosTime);
    put16(dir, kDosDate);
    put32(dir, e.crc);
    put32(dir, e.compressedSize);
    put32(dir, e.size);
    put16(dir, std::uint16_t(e.name.size()));
    put16(dir, 0);  // extra
    put16(dir, 0);  // comment
    put16(dir, 0);  // disk
    put16(dir, 0);  // internal attributes
    put32(dir, 0);  // external attributes
    put32(dir, e.offset);
    dir.append(e.name);
  }
  // Measured before the end record goes into the same buffer, because the size must cover the
  // directory entries alone. Entries named "0" and "media" take 46 bytes plus their names, 98 in
  // all.
  const auto directorySize = std::uint32_t(dir.size());
  // The end record holds the entry count in 16 bits.
  if (_entries.size() > 0xffff) throw AppException(QStringLiteral("导出的文件太多"));
  put32(dir, 0x06054b50);
  put16(dir, 0);
  put16(dir, 0);
  put16(dir, std::uint16_t(_entries.size()));
  put16(dir, std::uint16_t(_entries.size()));
  put32(dir, directorySize);
  put32(dir, directoryStart);
  put16(dir, 0);
  _write(dir);
  if (!_file.flush()) throw AppException(QStringLiteral("写入文件失败: ") + _file.fileName());
  _file.close();
  _finished = true;
}

}  // namespace sonavi
