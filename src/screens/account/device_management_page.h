#pragma once

#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "models/device.h"
#include "widgets/shared/screen_state.h"

namespace sonavi {

// The devices logged in to the account, the current one marked, any other
// one revocable after a confirmation. Loads once when built and again after
// each revocation; a reload keeps the old list on screen until it is done.
class DeviceManagementPageState : public ScreenState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
  Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

 public:
  explicit DeviceManagementPageState(QObject* parent = nullptr);

  bool isLoading() const { return _isLoading; }
  // Nothing loaded, or an empty list: "暂无设备".
  bool isEmpty() const { return !_devices || _devices->empty(); }
  // One map per device in the service's order: id, title, subtitle, isCurrent.
  QVariantList rows() const;

  Q_INVOKABLE void revokeDevice(const QString& id) { start(revokeDeviceFlow(id)); }

  ScreenFlow<> loadDevicesFlow();
  ScreenFlow<> revokeDeviceFlow(QString id);

  // The device's name, or "(未知设备)".
  static QString displayName(const Device& device);

  void componentComplete() override;

 signals:
  void changed();

 private:
  // Replaces the list; passes a failure on.
  ScreenFlow<> _reload();

  bool _isLoading = true;
  std::optional<std::vector<Device>> _devices;
};

}  // namespace sonavi
