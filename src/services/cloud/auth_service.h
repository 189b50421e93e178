#pragma once

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "models/device.h"
#include "models/user_profile.h"

namespace sonavi {

// Login with an e-mail address and a one-time code, and the account calls.
// The login lives in the settings; this service keeps no state of its own.
class AuthService {
 public:
  static AuthService& instance();

  QCoro::Task<> sendCode(QString email);
  QCoro::Task<> login(QString email, QString code, QString deviceName);
  QCoro::Task<> logout();
  QCoro::Task<UserProfile> getProfile();
  QCoro::Task<std::vector<Device>> getDevices();
  QCoro::Task<> revokeDevice(QString id);

  bool isLoggedIn() const;
  std::optional<QString> userEmail() const;
  std::optional<DateTime> createdAt() const;

 private:
  AuthService() = default;
};

}  // namespace sonavi
