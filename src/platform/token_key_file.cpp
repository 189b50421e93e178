/*
 * Reads and replaces a small key file. A read accepts only a file of the exact key length; a write
 * builds a second file beside the old one and swaps it in once its bytes are synced. Failed reads
 * give nothing, while failed writes throw.
 */
#include "platform/token_key_file.h"

#include <sodium.h>

#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <stdexcept>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace sonavi {

namespace {

// Syncs only what the system already holds, so QFile's own buffer must be flushed first.
bool syncHandle(QFile& f) {
#ifdef _WIN32
  return _commit(f.handle()) == 0;
#else
  return ::fsync(f.handle()) == 0;
#endif
}

// Makes a rename in the folder durable on POSIX; on Windows it does nothing and reports success.
bool syncFolderOf(const QString& path) {
#ifdef _WIN32
  Q_UNUSED(path);
  return true;
#else
  const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
#endif
}

}  // namespace

bool TokenKeyFile::exists() const { return QFileInfo::exists(_path); }

std::optional<QByteArray> TokenKeyFile::read() const {
  QFile f(_path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  // One byte extra exposes an overlong file: 33 bytes read for a 32-byte key are refused.
  QByteArray k = f.read(crypto_secretbox_KEYBYTES + 1);
  if (k.size() != crypto_secretbox_KEYBYTES) return std::nullopt;
  return k;
}

void TokenKeyFile::write(const QByteArray& key) const {
  const QString temp = _path + QStringLiteral(".new");
  QFile::remove(temp);  // a leftover of an interrupted write; the key file itself is untouched
  QFile f(temp);
  // Owner-only permissions before any byte of the key is written.
  if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
      f.write(key) != key.size() || !f.flush() || !syncHandle(f)) {
    f.close();
    QFile::remove(temp);
    throw std::runtime_error("cannot write the token key file");
  }
  f.close();
  std::error_code ec;
  std::filesystem::rename(std::filesystem::path(temp.toStdU16String()), std::filesystem::path(_path.toStdU16String()), ec);
  if (ec) {
    QFile::remove(temp);
    throw std::runtime_error("cannot put the token key file in place: " + ec.message());
  }
  // The new key is already in place here, so this error does not mean the old one remains.
  if (!syncFolderOf(_path)) throw std::runtime_error("cannot sync the folder of the token key file");
}

}  // namespace sonavi
