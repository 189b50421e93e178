/*
 * Logs the user in with an e-mailed code, keeps the login in the shared settings, and makes the
 * account calls through ApiClient. login puts the new token into the settings in memory first, so
 * that its profile request is sent with it, and saves only if the service did not refuse it. login
 * and logout both notify AuthState after saving, so listeners read the finished state. The getters
 * read the settings at each call and therefore also see a login that ApiClient dropped on a 401.
 */
#include "services/cloud/auth_service.h"

#include <QDebug>

#include "services/cloud/api_client.h"
#include "services/cloud/auth_state.h"
#include "services/storage/storage_service.h"
#include "utils/app_exception.h"
#include "platform/device_fingerprint.h"
#include "utils/json_fields.h"

namespace sonavi {

namespace jf = json_fields;

AuthService& AuthService::instance() {
  static AuthService service;
  return service;
}

QCoro::Task<> AuthService::sendCode(QString email) {
  co_await ApiClient::instance().sendCode(email);
}

QCoro::Task<> AuthService::login(QString email, QString code, QString deviceName) {
  auto& storage = StorageService::instance();
  // Copied before the first co_await, as the shared settings may change while this coroutine is
  // suspended.
  const std::optional<QString> storedDeviceId = storage.getSettings()->deviceId;
  const QString fingerprint = co_await DeviceFingerprint::get();

  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["email"] = email.toStdString();
  body["code"] = code.toStdString();
  body["deviceName"] = deviceName.toStdString();
  // Logout and a 401 both clear the stored device id, so a login after either is sent without one.
  // The fingerprint is likewise left out when it is empty.
  if (storedDeviceId) body["deviceId"] = storedDeviceId->toStdString();
  if (!fingerprint.isEmpty()) body["fingerprint"] = fingerprint.toStdString();

  const HttpResponse response = co_await ApiClient::instance().login(std::move(body));
  const auto& data = jf::object(response.data, "login response");
  const auto token = jf::optText(data, "token");
  const auto userId = jf::optText(data, "userId");
  const auto deviceId = jf::optText(data, "deviceId");
  // An answer without a token is no login: nothing is stored.
  if (!token || token->isEmpty()) {
    qDebug().noquote() << "AuthService.login: the answer carries no token";
    throw AppException(QStringLiteral("登录失败，请重试"));
  }

  // Read again: the settings instance is shared and the request took a while.
  auto settings = storage.getSettings();
  settings->token = token;
  settings->userId = userId;
  settings->deviceId = deviceId;
  settings->userEmail = email;
  // The sync times of an earlier login must not carry over to this one, which may be for another
  // account.
  settings->lastSyncAtByTable.reset();

  // The profile request already carries the new token: the settings object
  // is shared in memory although nothing is saved yet.
  std::optional<DateTime> created;
  // The profile only supplies the creation time, so its failure does not fail the login. A 401 is
  // swallowed here as well, which is why the login is checked again below.
  try {
    created = (co_await getProfile()).createdAt;
  } catch (const std::exception& e) {
    qDebug().noquote() << "AuthService.login: profile failed, ignored:" << e.what();
  }
  settings = storage.getSettings();
  // A 401 on the profile request dropped the new token again: the login failed.
  if (!settings->isLoggedIn()) {
    qDebug().noquote() << "AuthService.login: the service refused the new token";
    throw AppException(QStringLiteral("登录失败，请重试"));
  }
  if (created) settings->userCreatedAt = created;
  // The first save in this method: token, ids, e-mail and creation time go to the store together.
  storage.saveSettings(settings);
  qDebug().noquote() << "AuthService: 登录成功, userId=" + settings->userId.value_or(QStringLiteral("null")) +
                            ", isLoggedIn=" + (settings->isLoggedIn() ? "true" : "false");
  AuthState::instance().notifyChanged();
}

// Works on the settings alone and sends no request. Unlike a 401, it also clears the e-mail and
// the creation time.
QCoro::Task<> AuthService::logout() {
  auto& storage = StorageService::instance();
  auto settings = storage.getSettings();
  settings->token.reset();
  settings->userId.reset();
  settings->deviceId.reset();
  settings->userEmail.reset();
  settings->userCreatedAt.reset();
  storage.saveSettings(settings);
  AuthState::instance().notifyChanged();
  // Makes the function a coroutine; there is no co_await in it that would do so.
  co_return;
}

QCoro::Task<UserProfile> AuthService::getProfile() {
  const HttpResponse response = co_await ApiClient::instance().get(QStringLiteral("/api/user/profile"));
  const auto& data = jf::object(response.data, "profile");
  // The value is not used; the field is read for its check alone.
  jf::text(data, "userId");
  UserProfile profile;
  profile.email = jf::text(data, "email");
  profile.createdAt = jf::time(data, "createdAt");
  co_return profile;
}

QCoro::Task<std::vector<Device>> AuthService::getDevices() {
  const HttpResponse response = co_await ApiClient::instance().get(QStringLiteral("/api/user/devices"));
  const auto& data = jf::object(response.data, "devices response");
  // Both branches yield a temporary, whose life the reference extends to the end of the function.
  // A missing field becomes null and is reported as a type error, while an empty list gives an
  // empty result.
  const auto& list = data.contains("devices") ? data["devices"] : nlohmann::ordered_json();
  if (!list.is_array()) jf::typeError(list, "List", "devices");
  std::vector<Device> devices;
  for (const auto& item : list) {
    jf::object(item, "device");
    Device d;
    d.id = jf::text(item, "id");
    d.deviceName = jf::optText(item, "deviceName");
    d.lastActiveAt = jf::time(item, "lastActiveAt");
    d.isCurrent = jf::flag(item, "isCurrent");
    devices.push_back(std::move(d));
  }
  co_return devices;
}

// The id is percent-encoded so that it stays one path segment: "a/b" is sent as "a%2Fb".
QCoro::Task<> AuthService::revokeDevice(QString id) {
  co_await ApiClient::instance().deleteRequest(QStringLiteral("/api/user/devices/") +
                                               QString::fromLatin1(QUrl::toPercentEncoding(id)));
}

// Tells what the settings hold, without asking the service; a token it no longer accepts is
// noticed at the next request.
bool AuthService::isLoggedIn() const { return StorageService::instance().getSettings()->isLoggedIn(); }

std::optional<QString> AuthService::userEmail() const { return StorageService::instance().getSettings()->userEmail; }

std::optional<DateTime> AuthService::createdAt() const {
  return StorageService::instance().getSettings()->userCreatedAt;
}

}  // namespace sonavi
