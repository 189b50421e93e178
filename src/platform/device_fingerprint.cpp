/*
 * Reads the machine fingerprint, turning a std::exception from the lookup into empty text.
 */
#include "platform/device_fingerprint.h"

#include "platform/device_info.h"

namespace sonavi {

QCoro::Task<QString> DeviceFingerprint::get() {
  try {
    co_return deviceInfo().machineFingerprint();
  } catch (const std::exception&) {
  }
  co_return QString();
}

}  // namespace sonavi
