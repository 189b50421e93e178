#pragma once

#include <QString>
#include <stdexcept>

namespace sonavi {

// A failure of the program's own services, meant for the user: its text form
// is "Exception: " followed by the Chinese sentence.
class AppException : public std::runtime_error {
 public:
  explicit AppException(const QString& message)
      : std::runtime_error(("Exception: " + message).toStdString()), _message(message) {}
  const QString& message() const { return _message; }

 private:
  QString _message;
};

}  // namespace sonavi
