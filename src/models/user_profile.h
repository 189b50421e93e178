#pragma once

#include <QString>

#include "utils/date_utils.h"

namespace sonavi {

// The account as the service describes it.
struct UserProfile {
  QString email;
  DateTime createdAt;
};

}  // namespace sonavi
