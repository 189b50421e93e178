/*
 * Builds the device name from the system's computer name, or the environment's when that call
 * throws, plus the system label.
 */
#include "platform/device_utils.h"

#include <QDebug>

#include "platform/device_info.h"

namespace sonavi {

QCoro::Task<QString> getDeviceName() {
  DeviceInfo& info = deviceInfo();
  const QString suffix = QStringLiteral(" (") + info.systemLabel() + QLatin1Char(')');
  try {
    co_return info.computerName() + suffix;
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("getDeviceName 失败: ") + QString::fromUtf8(e.what());
  }
  // With no name from either source and the label "Linux", this gives "Unknown (Linux)".
  co_return info.environmentComputerName().value_or(QStringLiteral("Unknown")) + suffix;
}

}  // namespace sonavi
