#pragma once

#include <QString>
#include <stdexcept>

namespace sonavi {

// The data directory setting cannot be used: it is empty or relative.
class DataDirectoryError : public std::runtime_error {
 public:
  DataDirectoryError(const std::string& message, QString setting)
      : std::runtime_error(message), _setting(std::move(setting)) {}
  // The directory as it was given ("" when empty).
  const QString& setting() const { return _setting; }

 private:
  QString _setting;
};

// Throws DataDirectoryError unless dir is an absolute path. Runs before any
// file is opened: an empty or relative directory would put the boxes (and
// their recovery) in whatever folder the process happened to start in.
void checkDataDirectory(const QString& dir);

}  // namespace sonavi
