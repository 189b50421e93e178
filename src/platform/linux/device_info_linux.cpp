/*
 * Reads the host name, HOSTNAME or the machine id afresh at each call; only an empty host name
 * throws.
 */
#include <QFile>
#include <QSysInfo>
#include <stdexcept>

#include "platform/device_info.h"

namespace sonavi {

namespace {

// Host name and the systemd machine id.
class LinuxDeviceInfo : public DeviceInfo {
 public:
  QString computerName() override {
    const QString name = QSysInfo::machineHostName();
    if (name.isEmpty()) throw std::runtime_error("the host name is not set");
    return name;
  }
  std::optional<QString> environmentComputerName() override {
    // Unset and empty both arrive here as empty text, so both give nullopt.
    const QString name = qEnvironmentVariable("HOSTNAME");
    if (name.isEmpty()) return std::nullopt;
    return name;
  }
  QString systemLabel() override { return QStringLiteral("Linux"); }
  QString machineFingerprint() override {
    QFile file(QStringLiteral("/etc/machine-id"));
    if (!file.open(QIODevice::ReadOnly)) return QString();
    // Trimming drops the file's closing newline, which would otherwise become part of the
    // fingerprint.
    return QString::fromLatin1(file.read(256)).trimmed();
  }
};

}  // namespace

std::shared_ptr<DeviceInfo> createPlatformDeviceInfo() { return std::make_shared<LinuxDeviceInfo>(); }

}  // namespace sonavi
