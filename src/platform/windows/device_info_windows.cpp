/*
 * Answers questions about the computer from the Win32 API, the environment and the registry. The
 * ways to fail differ: computerName throws, environmentComputerName gives nullopt and
 * machineFingerprint an empty string.
 */
#include <windows.h>

#include <QString>
#include <stdexcept>

#include "platform/device_info.h"

namespace sonavi {

namespace {

// The computer name and the installation's MachineGuid from the registry.
class WindowsDeviceInfo : public DeviceInfo {
 public:
  QString computerName() override {
    wchar_t buffer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(buffer, &size)) {
      throw std::runtime_error("GetComputerNameW failed with error " + std::to_string(GetLastError()));
    }
    // On success size holds the length without the terminating null, so it is the exact character
    // count.
    return QString::fromWCharArray(buffer, static_cast<qsizetype>(size));
  }
  std::optional<QString> environmentComputerName() override {
    const QString name = qEnvironmentVariable("COMPUTERNAME");
    if (name.isEmpty()) return std::nullopt;
    return name;
  }
  QString systemLabel() override { return QStringLiteral("Windows"); }
  QString machineFingerprint() override {
    wchar_t value[256] = {};
    // RegGetValueW counts in bytes, not characters, and ends a string value with a null, so value
    // can be converted without a length.
    DWORD bytes = sizeof(value);
    // The 64-bit view: a 32-bit process would otherwise read a redirected key.
    const LSTATUS status = RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                                        RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, value, &bytes);
    if (status != ERROR_SUCCESS) return QString();
    return QString::fromWCharArray(value);
  }
};

}  // namespace

std::shared_ptr<DeviceInfo> createPlatformDeviceInfo() { return std::make_shared<WindowsDeviceInfo>(); }

}  // namespace sonavi
