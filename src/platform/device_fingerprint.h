#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace sonavi {

// The machine's identifier as the system keeps it, unchanged; empty text when
// it cannot be read. Never fails.
class DeviceFingerprint {
 public:
  static QCoro::Task<QString> get();
};

}  // namespace sonavi
