/*
 * Lists the account's logged-in devices and revokes one after a confirmation. Loading starts once
 * the component is complete; both flows fetch through _reload(), which replaces the list and emits
 * changed(), and rows() turns it into maps for the view. Failures are logged and shown in a
 * dialog.
 */
#include "screens/account/device_management_page.h"

#include <QDebug>
#include <QVariantMap>
#include <algorithm>

#include "services/cloud/auth_service.h"
#include "utils/date_utils.h"

namespace sonavi {

DeviceManagementPageState::DeviceManagementPageState(QObject* parent) : ScreenState(parent) {}

void DeviceManagementPageState::componentComplete() {
  ScreenState::componentComplete();
  start(loadDevicesFlow());
}

QString DeviceManagementPageState::displayName(const Device& device) {
  return device.deviceName ? *device.deviceName : QStringLiteral("(未知设备)");
}

QVariantList DeviceManagementPageState::rows() const {
  QVariantList list;
  // No list has arrived yet; the view gets the same empty result as for an account without
  // devices.
  if (!_devices) return list;
  for (const Device& device : *_devices) {
    list.append(QVariantMap{
        {QStringLiteral("id"), device.id},
        {QStringLiteral("title"), displayName(device)},
        {QStringLiteral("subtitle"), QStringLiteral("最后活跃：") + AppDateUtils::formatRelativeTime(device.lastActiveAt)},
        {QStringLiteral("isCurrent"), device.isCurrent}});
  }
  return list;
}

ScreenFlow<> DeviceManagementPageState::_reload() {
  // Awaited into a local first: when the request throws, _devices keeps the previous list and no
  // signal is sent from here.
  std::vector<Device> devices = co_await AuthService::instance().getDevices();
  _devices = std::move(devices);
  _isLoading = false;
  emit changed();
}

ScreenFlow<> DeviceManagementPageState::loadDevicesFlow() {
  QString error;
  try {
    co_await _reload();
    co_return;
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  // Handled after the catch block because C++ forbids co_await inside a handler; the message is
  // copied out since the exception ends with it.
  qDebug().noquote() << "DeviceManagementPageState.loadDevices:" << error;
  _isLoading = false;
  emit changed();
  if (DialogHost* host = dialogHost()) {
    const ConfirmRequest request{QStringLiteral("加载失败"), QStringLiteral("加载失败: ") + error, QStringLiteral("确定"), QString(), false};
    co_await host->confirm(request);
  }
}

ScreenFlow<> DeviceManagementPageState::revokeDeviceFlow(QString id) {
  DialogHost* host = dialogHost();
  if (!host || !_devices) co_return;
  const auto it = std::find_if(_devices->begin(), _devices->end(), [&](const Device& d) { return d.id == id; });
  if (it == _devices->end() || it->isCurrent) co_return;
  // Copied before the dialog suspends this flow: a reload meanwhile replaces _devices and would
  // leave `it` dangling, so only the id and this name are used afterwards.
  const QString name = displayName(*it);
  const ConfirmRequest request{QStringLiteral("确认注销"), QStringLiteral("确定要注销设备 \"%1\" 吗？").arg(name),
                              QStringLiteral("确定"), QStringLiteral("取消"), true};
  const std::optional<bool> confirmed = co_await host->confirm(request);
  // An empty answer stops here just like a refusal; only an explicit true goes on.
  if (confirmed != true) co_return;
  QString error;
  try {
    co_await AuthService::instance().revokeDevice(id);
    co_await _reload();
    host->showSnackBar(QStringLiteral("设备已注销"), std::chrono::seconds(4));
    co_return;
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  qDebug().noquote() << "DeviceManagementPageState.revokeDevice:" << error;
  const ConfirmRequest failed{QStringLiteral("注销失败"), QStringLiteral("注销失败: ") + error, QStringLiteral("确定"),
                              QString(), false};
  co_await host->confirm(failed);
}

}  // namespace sonavi
