#pragma once

#include <stdexcept>
#include <string>

namespace sonavi {

// Any failure of the record store: damaged content, file errors, misuse.
class BoxError : public std::runtime_error {
 public:
  explicit BoxError(const std::string& message) : std::runtime_error(message) {}
};

// The box's lock file is held by another process (another copy of the app).
// Kept apart from damage so that nobody deletes a box that is merely in use.
class BoxLockedError : public BoxError {
 public:
  explicit BoxLockedError(const std::string& message) : BoxError(message) {}
};

}  // namespace sonavi
