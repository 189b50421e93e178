#pragma once

#include <QString>
#include <optional>

#include "utils/date_utils.h"

namespace sonavi {

// One device bound to the account.
struct Device {
  QString id;  // the key used to unbind it
  std::optional<QString> deviceName;
  DateTime lastActiveAt;
  bool isCurrent = false;  // the device making the call
};

}  // namespace sonavi
