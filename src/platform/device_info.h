#pragma once

#include <QString>
#include <memory>
#include <optional>

namespace sonavi {

// What the operating system tells about this machine, for naming it to the
// service and recognising it again.
class DeviceInfo {
 public:
  virtual ~DeviceInfo() = default;
  // The computer name from the system; throws std::runtime_error when the
  // system cannot tell it.
  virtual QString computerName() = 0;
  // The computer name from the environment, when the system call failed.
  virtual std::optional<QString> environmentComputerName() = 0;
  // The system's name shown after the device name ("Windows", "Linux").
  virtual QString systemLabel() = 0;
  // A stable identifier of the machine installation, or empty text.
  virtual QString machineFingerprint() = 0;
};

// The platform's device information, or the one a test put in its place.
DeviceInfo& deviceInfo();
void setDeviceInfo(std::shared_ptr<DeviceInfo> info);  // nullptr restores the platform's
std::shared_ptr<DeviceInfo> createPlatformDeviceInfo();

}  // namespace sonavi
