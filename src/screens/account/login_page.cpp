/*
 * Drives a login by mailed code: the setters keep the two inputs, sendCodeFlow() has the code
 * mailed and starts the countdown, and loginFlow() logs in, then lets _agreedToAccount() take the
 * login back before the page closes. Both flows test their input first, raise a busy flag, await
 * the service, and lower the flag before a failure goes out through _setError(). The view follows
 * all this through changed().
 */
#include "screens/account/login_page.h"

#include <QDebug>
#include <QRegularExpression>

#include "services/cloud/auth_service.h"
#include "platform/device_utils.h"
#include "services/storage/storage_service.h"
#include "services/sync/library_account.h"
#include "utils/error_utils.h"
#include "widgets/frame/desktop_scaffold.h"
#include "widgets/shared/merge_library_question.h"

namespace sonavi {

LoginPageState::LoginPageState(QObject* parent) : ScreenState(parent), _countdownTimer(this) {
  _countdownTimer.setInterval(1000);
  connect(&_countdownTimer, &QTimer::timeout, this, &LoginPageState::_tick);
}

void LoginPageState::setEmail(const QString& email) {
  if (_email == email) return;
  _email = email;
  emit changed();
}

void LoginPageState::setCode(const QString& code) {
  // The cut comes before the comparison, so "1234567" over a stored "123456" counts as no change.
  const QString kept = code.left(kCodeLength);
  if (_code == kept) return;
  _code = kept;
  emit changed();
}

QString LoginPageState::sendCodeText() const {
  if (_countdown == 0) return QStringLiteral("发送验证码");
  return QStringLiteral("%1s").arg(_countdown);
}

bool LoginPageState::isValidEmail(const QString& text) {
  // Letters, digits and underscores as ASCII word characters, as the address
  // rule is written; no case folding.
  static const QRegularExpression pattern(
      QStringLiteral("^[A-Za-z0-9_\\-.]+@([A-Za-z0-9_\\-]+\\.)+[A-Za-z0-9_\\-]{2,4}$"));
  return pattern.match(text).hasMatch();
}

void LoginPageState::_setError(const QString& error) {
  _error = error;
  emit changed();
}

ScreenFlow<> LoginPageState::sendCodeFlow() {
  const QString email = _email.trimmed();
  if (email.isEmpty()) {
    _setError(QStringLiteral("请输入邮箱地址"));
    co_return;
  }
  if (!isValidEmail(email)) {
    _setError(QStringLiteral("请输入有效的邮箱地址"));
    co_return;
  }
  // Comes after the address checks, so a bad address is reported even during the countdown, while
  // a valid one then ends here silently.
  if (!canSendCode()) co_return;
  _isSendingCode = true;
  _error.clear();
  emit changed();
  // Kept for after the try block, so that success and failure lower the flag in one place.
  // ScreenClosed is rethrown before any member is written.
  std::exception_ptr failure;
  try {
    co_await AuthService::instance().sendCode(email);
  } catch (const ScreenClosed&) {
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  _isSendingCode = false;
  if (failure) {
    qDebug().noquote() << "LoginPageState.sendCode:" << friendlyError(failure);
    _setError(friendlyError(failure));
    co_return;
  }
  // Starts before the dialog is awaited: the seconds run while it is open, and also when there is
  // no dialog host.
  _startCountdown();
  if (!dialogHost()) co_return;
  const ConfirmRequest request{QStringLiteral("验证码已发送"),
                                  QStringLiteral("验证码已发送到 %1，请查收邮件并输入验证码。").arg(email),
                                  QStringLiteral("知道了"), QStringLiteral("取消"), false};
  co_await dialogHost()->confirm(request);
}

ScreenFlow<> LoginPageState::loginFlow() {
  if (_isLoggingIn) co_return;
  const QString email = _email.trimmed();
  const QString code = _code.trimmed();
  if (email.isEmpty()) {
    _setError(QStringLiteral("请输入邮箱地址"));
    co_return;
  }
  if (code.isEmpty()) {
    _setError(QStringLiteral("请输入验证码"));
    co_return;
  }
  // Set before the first co_await, so a second press while this flow is suspended returns at the
  // check on top.
  _isLoggingIn = true;
  _error.clear();
  emit changed();
  // Put back if the user does not want this library in the account logged in to.
  const auto watermarks = StorageService::instance().getSettings()->lastSyncAtByTable;
  std::exception_ptr failure;
  try {
    const QString deviceName = co_await getDeviceName();
    co_await AuthService::instance().login(email, code, deviceName);
  } catch (const ScreenClosed&) {
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  _isLoggingIn = false;
  if (failure) {
    qDebug().noquote() << "LoginPageState.login:" << friendlyError(failure);
    _setError(friendlyError(failure));
    co_return;
  }
  emit changed();
  // A refused merge leaves the page open with the message set by _agreedToAccount(), and
  // loggedIn() is not emitted.
  if (!co_await _agreedToAccount(watermarks)) co_return;
  emit loggedIn();
  if (auto* nav = scaffold()) nav->closePage(QStringLiteral("LoginPage"), true);
}

// A library that last synced with another account goes into this one only if the user says so;
// otherwise the login is taken back. (Should the page close while it asks, the login stays and the
// sync screen asks before its run.)
ScreenFlow<bool> LoginPageState::_agreedToAccount(std::optional<TextMap> watermarks) {
  if (co_await askToMergeLibrary(dialogHost())) co_return true;
  LibraryAccount account(StorageService::instance());
  // Copied before the await, because the message needs the address after the login is taken back.
  const QString kept = account.synced() ? account.synced()->email : QString();
  co_await account.takeBackLogin(watermarks);
  _setError(kept.isEmpty() ? QStringLiteral("已取消登录，资料库没有合并到该账号")
                           : QStringLiteral("已取消登录，资料库没有合并到该账号，仍与 %1 同步").arg(kept));
  co_return false;
}

void LoginPageState::_startCountdown() {
  _countdown = kCountdownSeconds;
  _countdownTimer.stop();
  _countdownTimer.start();
  emit changed();
}

void LoginPageState::_tick() {
  // The 60th tick brings the count to 0 and allows sending again; the timer itself stops here, one
  // tick later.
  if (_countdown < 1) {
    _countdownTimer.stop();
    return;
  }
  --_countdown;
  emit changed();
}

}  // namespace sonavi
