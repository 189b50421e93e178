#pragma once

#include <QString>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "store/frame_format.h"

namespace sonavi {

// Any failure of the record store: damaged content, file errors, misuse.
class BoxError : public std::runtime_error {
 public:
  explicit BoxError(const std::string& message) : std::runtime_error(message) {}
};

// The box refuses to store an entry for what it is, not for a file error: a
// key too long for a frame, a value of a type it cannot encode. Thrown before
// anything of the write reaches the box.
class BoxRefusedError : public BoxError {
 public:
  explicit BoxRefusedError(const std::string& message) : BoxError(message) {}
};

// Why a text key cannot be a box key, or empty when it can.
std::string boxKeyProblem(const QString& key);

// The box's lock file is held by another process (another copy of the app).
// Kept apart from damage so that nobody deletes a box that is merely in use.
class BoxLockedError : public BoxError {
 public:
  explicit BoxLockedError(const std::string& message) : BoxError(message) {}
};

// Why the system refused a file.
enum class FileProblem {
  permissionDenied,
  readOnlyFileSystem,
  locksNotSupported,
  tooManyOpenFiles,
  other,
};

#ifndef _WIN32
FileProblem fileProblemFromErrno(int error);
#endif

// A file of a box that exists or should exist but that the system refuses.
class BoxFileError : public BoxError {
 public:
  BoxFileError(const std::string& message, QString path, FileProblem problem, QString systemText)
      : BoxError(message), _path(std::move(path)), _problem(problem), _systemText(std::move(systemText)) {}
  const QString& path() const { return _path; }
  FileProblem problem() const { return _problem; }
  // The system's own words, for "other" problems.
  const QString& systemText() const { return _systemText; }

 private:
  QString _path;
  FileProblem _problem;
  QString _systemText;
};

// The lock file cannot be opened or locked for a reason other than another
// process holding it. Nothing may be touched: the box may be in use.
class LockUnavailableError : public BoxFileError {
 public:
  using BoxFileError::BoxFileError;
};

// The box file can be read but not written.
class BoxNotWritableError : public BoxFileError {
 public:
  using BoxFileError::BoxFileError;
};

// The box file's own bytes cannot be decoded: a frame whose checksum holds
// but whose key or value makes no sense. No byte has been changed.
class BoxDamagedError : public BoxError {
 public:
  BoxDamagedError(const std::string& message, std::size_t offset, frame::ScanStop reason)
      : BoxError(message), _offset(offset), _reason(reason) {}
  std::size_t offset() const { return _offset; }
  frame::ScanStop reason() const { return _reason; }

 private:
  std::size_t _offset;
  frame::ScanStop _reason;
};

}  // namespace sonavi
