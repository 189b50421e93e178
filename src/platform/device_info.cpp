/*
 * Keeps one shared DeviceInfo, built at the first deviceInfo() call after start or after
 * setDeviceInfo(nullptr).
 */
#include "platform/device_info.h"

namespace sonavi {

namespace {
std::shared_ptr<DeviceInfo>& current() {
  static std::shared_ptr<DeviceInfo> info;
  return info;
}
}  // namespace

DeviceInfo& deviceInfo() {
  if (!current()) current() = createPlatformDeviceInfo();
  return *current();
}

void setDeviceInfo(std::shared_ptr<DeviceInfo> info) { current() = std::move(info); }

}  // namespace sonavi
