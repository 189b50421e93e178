#pragma once

#include <QString>

namespace sonavi {

// An exclusive lock on a lock file, held by this process until release().
// The operating system drops it when the process dies, so a lock file left
// behind by a crash never blocks the next start.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Opens (creating) the file and locks it. Throws BoxLockedError when another
  // process holds it, LockUnavailableError when the file cannot be opened or
  // locked for any other reason (permissions, a read-only or lockless file
  // system, too many open files). Neither touches the file.
  void acquire(const QString& path);
  // Unlocks, closes and deletes the lock file.
  void release();
  bool isHeld() const;

 private:
  QString _path;
#ifdef _WIN32
  void* _handle = nullptr;
#else
  int _fd = -1;
#endif
};

}  // namespace sonavi
