#include "store/file_lock.h"

#include <QFile>
#include <string>

#include "store/box_errors.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace sonavi {

FileLock::~FileLock() { release(); }

#ifdef _WIN32

void FileLock::acquire(const QString& path) {
  HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    const FileProblem problem = err == ERROR_ACCESS_DENIED       ? FileProblem::permissionDenied
                                : err == ERROR_WRITE_PROTECT     ? FileProblem::readOnlyFileSystem
                                : err == ERROR_TOO_MANY_OPEN_FILES ? FileProblem::tooManyOpenFiles
                                                                   : FileProblem::other;
    throw LockUnavailableError("Cannot open lock file " + path.toStdString() + " (Windows error " + std::to_string(err) + ")",
                               path, problem, QStringLiteral("Windows error %1").arg(err));
  }
  OVERLAPPED ov{};
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov)) {
    const DWORD err = GetLastError();
    CloseHandle(h);
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) {
      throw BoxLockedError("Lock file " + path.toStdString() + " is held by another process.");
    }
    throw LockUnavailableError("Cannot lock " + path.toStdString() + " (Windows error " + std::to_string(err) + ")", path,
                               FileProblem::locksNotSupported, QStringLiteral("Windows error %1").arg(err));
  }
  _handle = h;
  _path = path;
}

void FileLock::release() {
  if (!_handle) return;
  OVERLAPPED ov{};
  UnlockFileEx(static_cast<HANDLE>(_handle), 0, 1, 0, &ov);
  CloseHandle(static_cast<HANDLE>(_handle));
  _handle = nullptr;
  QFile::remove(_path);
}

bool FileLock::isHeld() const { return _handle != nullptr; }

#else

namespace {

// True when `path` still names the file open as `fd`. A holder deletes its lock
// file on release; a process that opened the file just before that delete would
// otherwise lock a file nobody else can see any more.
bool pathStillNames(int fd, const QByteArray& path) {
  struct stat opened {};
  struct stat named {};
  if (::fstat(fd, &opened) != 0 || ::stat(path.constData(), &named) != 0) return false;
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

void FileLock::acquire(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  for (int attempt = 0;; ++attempt) {
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
      const int err = errno;
      throw LockUnavailableError("Cannot open lock file " + path.toStdString() + ": " + std::strerror(err), path,
                                 fileProblemFromErrno(err), QString::fromLocal8Bit(std::strerror(err)));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      ::close(fd);
      if (err == EWOULDBLOCK) throw BoxLockedError("Lock file " + path.toStdString() + " is held by another process.");
      throw LockUnavailableError("Cannot lock " + path.toStdString() + ": " + std::strerror(err), path,
                                 fileProblemFromErrno(err), QString::fromLocal8Bit(std::strerror(err)));
    }
    if (pathStillNames(fd, native)) {
      _fd = fd;
      _path = path;
      return;
    }
    // The previous holder deleted the file between our open and our lock: the
    // lock we got guards nothing. Try again on the file now at the path.
    ::close(fd);
    if (attempt >= 8) throw BoxLockedError("Lock file " + path.toStdString() + " keeps being replaced by another process.");
  }
}

void FileLock::release() {
  if (_fd < 0) return;
  // Delete before unlocking so that no other process locks a file that is about to vanish.
  QFile::remove(_path);
  ::flock(_fd, LOCK_UN);
  ::close(_fd);
  _fd = -1;
}

bool FileLock::isHeld() const { return _fd >= 0; }

#endif

}  // namespace sonavi
