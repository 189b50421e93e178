/*
 * Gives writers the steps for making files survive a crash: sync the data, rename, then sync the
 * folder. Renaming and folder syncing each consult a process-wide function pointer, null by
 * default, through which calls can be replaced or observed. A new file is written, flushed and
 * synced before its folder is.
 */
#include "store/durable_file.h"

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

bool systemRename(const QString& from, const QString& to, std::string* error) {
  // The error_code overload reports failure without throwing; error may be null when the caller
  // needs no text.
  std::error_code ec;
  std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()), ec);
  if (ec && error) *error = ec.message();
  return !ec;
}

ReplaceFileFunction& currentReplace() {
  static ReplaceFileFunction f = nullptr;
  return f;
}

FolderSyncObserver& folderSyncObserver() {
  static FolderSyncObserver f = nullptr;
  return f;
}

}  // namespace

// Works on the descriptor, so bytes still in QFile's buffer are not covered: flush first.
bool syncFile(QFile& file) {
#ifdef _WIN32
  return _commit(file.handle()) == 0;
#else
  return ::fdatasync(file.handle()) == 0;
#endif
}

FolderSyncObserver setFolderSyncObserver(FolderSyncObserver observer) {
  FolderSyncObserver previous = folderSyncObserver();
  folderSyncObserver() = observer;
  return previous;
}

bool syncParentFolder(const QString& path) {
  // Runs ahead of the platform split, so the observer is told even where the sync does nothing. It
  // gets the file's path, not the folder's.
  if (FolderSyncObserver observe = folderSyncObserver()) observe(path);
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

bool replaceFile(const QString& from, const QString& to, std::string* error) {
  ReplaceFileFunction f = currentReplace();
  return f ? f(from, to, error) : systemRename(from, to, error);
}

ReplaceFileFunction setReplaceFileFunction(ReplaceFileFunction function) {
  ReplaceFileFunction previous = currentReplace();
  currentReplace() = function;
  return previous;
}

void writeNewFileDurably(const QString& path, const char* data, std::size_t size) {
  QFile out(path);
  // NewOnly fails if the file exists, so the removal further down can only hit a file created
  // here.
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    throw std::runtime_error("Cannot create " + path.toStdString() + ": " + out.errorString().toStdString());
  }
  qint64 done = 0;
  const auto total = static_cast<qint64>(size);
  while (done < total) {
    const qint64 n = out.write(data + done, total - done);
    // A write may take fewer bytes than asked, hence the loop; 0 or -1 ends it with done short of
    // total.
    if (n <= 0) break;
    done += n;
  }
  if (done != total || !out.flush() || !syncFile(out)) {
    // The error text is read before close() and remove() can change it.
    const std::string why = out.errorString().toStdString();
    out.close();
    QFile::remove(path);
    throw std::runtime_error("Cannot write " + path.toStdString() + ": " + why);
  }
  out.close();
  // On this failure the complete file stays in place.
  if (!syncParentFolder(path)) throw std::runtime_error("Cannot sync the folder of " + path.toStdString());
}

QString damagedSideFilePath(const QString& path, const QDateTime& when) {
  const QString base = path + QStringLiteral(".damaged-") + when.toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
  QString candidate = base;
  // exists() follows links and is false for a dangling one, so links are tested separately. The
  // name is only found free, not reserved.
  for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n) {
    candidate = base + QLatin1Char('-') + QString::number(n);
  }
  return candidate;
}

}  // namespace sonavi
