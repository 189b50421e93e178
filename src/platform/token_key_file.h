#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace sonavi {

// The token key kept in a file readable by the user only, for systems
// without a keyring.
class TokenKeyFile {
 public:
  explicit TokenKeyFile(QString path) : _path(std::move(path)) {}
  const QString& path() const { return _path; }
  bool exists() const;
  // The key, or nothing when the file is missing or damaged (not exactly a key long).
  std::optional<QByteArray> read() const;
  // Stores the key durably: an owner-only temporary file beside it, synced,
  // renamed over the key file, then the folder synced. A power cut leaves the
  // old file or the new one, never a short one. Throws std::runtime_error.
  void write(const QByteArray& key) const;

 private:
  QString _path;
};

}  // namespace sonavi
