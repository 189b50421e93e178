#pragma once

#include <QString>
#include <exception>

namespace sonavi {

// The one Chinese sentence shown to the user for a failed service call.
QString friendlyError(const std::exception& error);
QString friendlyError(std::exception_ptr error);

}  // namespace sonavi
