#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <vector>

namespace sonavi {

// Writes a zip archive entry by entry: each entry deflated (or stored, when
// deflating does not make it smaller), its CRC-32 and sizes in its local
// header, and the central directory on finish(). No zip64: an entry and the
// whole archive stay under 4 GiB, which a deck of sentence clips does.
// Throws AppException with a Chinese text when the file cannot be written.
class ZipWriter {
 public:
  explicit ZipWriter(const QString& path);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  void addEntry(const QString& name, const QByteArray& data);
  // Writes the central directory and closes the file.
  void finish();

 private:
  struct Entry {
    QByteArray name;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t size = 0;
    std::uint16_t method = 0;
    std::uint32_t offset = 0;
  };
  void _write(const QByteArray& bytes);

  QFile _file;
  std::vector<Entry> _entries;
  bool _finished = false;
};

}  // namespace sonavi
