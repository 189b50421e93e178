#pragma once

#include <QString>
#include <exception>

namespace sonavi {

// The one Chinese sentence shown to the user for a failed service call.
QString friendlyError(const std::exception& error);
QString friendlyError(std::exception_ptr error);

// The service ends a device's login when the same machine logs in again (another data folder on
// it, say). For such a 401 the sentence that says so, else an empty text.
QString loginMovedText(const std::exception& error);

}  // namespace sonavi
