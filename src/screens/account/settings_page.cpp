/*
 * Backs the settings tab with three sources: the login, asked of AuthService when a getter runs;
 * the settings record, held from StorageService; and the balance, fetched by a flow and kept until
 * the login changes. The two setters alter the record in place, emit changed() and save it. A
 * change in AuthState clears the balance, reads the record again and starts a new fetch. The
 * dialog flows end quietly when there is no dialog host.
 */
#include "screens/account/settings_page.h"

#include <QDebug>
#include <algorithm>
#include <cmath>

#include "services/cloud/auth_service.h"
#include "services/cloud/auth_state.h"
#include "services/storage/storage_service.h"
#include "widgets/frame/desktop_scaffold.h"

namespace sonavi {

namespace {
// An exception_ptr can be read only by rethrowing it. It must not be null, since rethrowing a null
// one is undefined; logoutFlow() tests it before calling.
QString failureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("未知错误");
  }
}
}  // namespace

SettingsPageState::SettingsPageState(QObject* parent) : ScreenState(parent) {
  _reloadSettings();
  // The version of this build; it is known at once.
  _version = QStringLiteral(SONAVI_VERSION);
  start(fetchBalanceFlow());
  // A login may end after its page closed, and a 401 may end one anywhere.
  connect(&AuthState::instance(), &AuthState::changed, this, &SettingsPageState::_onLoginChanged);
}

bool SettingsPageState::isLoggedIn() const { return AuthService::instance().isLoggedIn(); }

QString SettingsPageState::accountTitle() const {
  const std::optional<QString> email = AuthService::instance().userEmail();
  return email && !email->isEmpty() ? *email : QStringLiteral("已登录");
}

QString SettingsPageState::accountSubtitle() const {
  const std::optional<DateTime> createdAt = AuthService::instance().createdAt();
  return createdAt ? registeredText(*createdAt) : QString();
}

QString SettingsPageState::registeredText(const DateTime& createdAt) {
  // Converted before the parts are taken, because the day can differ: 23:30 UTC is already the
  // next day at UTC+8.
  const DateTime local = createdAt.toLocal();
  return QStringLiteral("%1-%2-%3 注册")
      .arg(local.year())
      .arg(local.month(), 2, 10, QLatin1Char('0'))
      .arg(local.day(), 2, 10, QLatin1Char('0'));
}

QString SettingsPageState::balanceText() const {
  // This tests whether a balance has arrived, not its value, so a balance of 0 is shown.
  return _balance ? QStringLiteral("余额：%1").arg(*_balance) : QString();
}

int SettingsPageState::minSentenceDuration() const {
  // The stored value may have a fraction, which is cut off and not rounded: 4.7 reads as 4.
  // Without a record the answer is 3.
  return static_cast<int>(std::trunc(_settings ? _settings->minSentenceDuration : 3.0));
}

void SettingsPageState::setMinSentenceDuration(int seconds) {
  if (!_settings) return;
  // Out of range input is moved to the nearest end: 0 becomes 1 and 15 becomes 10. The signal goes
  // out even if the kept value equals the old one, so a control still showing 15 can read 10 back.
  const int kept = std::clamp(seconds, 1, 10);
  _settings->minSentenceDuration = kept;
  emit changed();
  _saveSettings();
}

QString SettingsPageState::minSentenceDurationText() const {
  return QStringLiteral("%1 秒").arg(minSentenceDuration());
}

bool SettingsPageState::skipNonConversation() const { return _settings ? _settings->skipNonConversation : true; }

void SettingsPageState::setSkipNonConversation(bool skip) {
  if (!_settings) return;
  _settings->skipNonConversation = skip;
  emit changed();
  _saveSettings();
}

void SettingsPageState::_reloadSettings() {
  _settings = StorageService::instance().getSettings();
  emit changed();
}

void SettingsPageState::_saveSettings() { StorageService::instance().saveSettings(_settings); }

void SettingsPageState::openPointsAccount() {
  // Without a scaffold the press does nothing; the same holds for the four methods that follow.
  if (DesktopScaffoldState* desk = scaffold()) desk->pushSubPage(QStringLiteral("PointsAccountPage"));
}

void SettingsPageState::openDeviceManagement() {
  if (DesktopScaffoldState* desk = scaffold()) desk->pushSubPage(QStringLiteral("DeviceManagementPage"));
}

void SettingsPageState::openStats() {
  if (DesktopScaffoldState* desk = scaffold()) desk->switchToTab(kStatsTab);
}

void SettingsPageState::openSync() {
  if (DesktopScaffoldState* desk = scaffold()) desk->switchToTab(kSyncTab);
}

void SettingsPageState::goToLogin() {
  DesktopScaffoldState* desk = scaffold();
  if (!desk) return;
  desk->pushSubPage(QStringLiteral("LoginPage"));
}

void SettingsPageState::_onLoginChanged() {
  // Cleared before _reloadSettings(), whose changed() then covers both. After a logout the fetch
  // returns at once, so the former account's balance would otherwise stay on screen.
  _balance.reset();
  _reloadSettings();
  start(fetchBalanceFlow());
}

ScreenFlow<> SettingsPageState::fetchBalanceFlow() {
  if (!isLoggedIn()) co_return;
  try {
    const qint64 balance = co_await _balanceService.getBalance();
    // The login may have ended while the answer travelled.
    if (!isLoggedIn()) co_return;
    _balance = balance;
    emit changed();
  } catch (const std::exception& e) {
    // The balance line simply stays away.
    qDebug().noquote() << "SettingsPageState.fetchBalance:" << e.what();
  }
}

ScreenFlow<> SettingsPageState::confirmLogoutFlow() {
  DialogHost* host = dialogHost();
  if (!host) co_return;
  const ConfirmRequest request{QStringLiteral("退出登录"), QStringLiteral("确定要退出登录吗？退出后本地数据将保留，但需要重新登录才能同步。"),
       QStringLiteral("退出"), QStringLiteral("取消"), true};
  const std::optional<bool> confirmed = co_await host->confirm(request);
  // An empty answer counts as no. Testing only for a value would let an explicit false through to
  // the logout.
  if (confirmed != true) co_return;
  co_await logoutFlow();
}

ScreenFlow<> SettingsPageState::logoutFlow() {
  // C++ allows no co_await inside a catch handler, so the failure is carried out in this variable
  // and its dialog is awaited further down.
  std::exception_ptr failure;
  try {
    co_await AuthService::instance().logout();
  } catch (const ScreenClosed&) {
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  // This flow drops the balance only after a logout that succeeded. An exception thrown while
  // reloading is reported as a failed logout too.
  if (!failure) {
    try {
      _balance.reset();
      _reloadSettings();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  DialogHost* host = dialogHost();
  if (!host) co_return;
  if (failure) {
    qDebug().noquote() << "SettingsPageState.logout:" << failureText(failure);
    const ConfirmRequest request{QStringLiteral("退出失败"), QStringLiteral("退出失败: ") + failureText(failure),
                            QStringLiteral("确定"), QString(), false};
    co_await host->confirm(request);
    co_return;
  }
  const ConfirmRequest request{QStringLiteral("退出登录"), QStringLiteral("已退出登录"), QStringLiteral("确定"), QString(), false};
  co_await host->confirm(request);
}

ScreenFlow<> SettingsPageState::accountManagementFlow() {
  std::optional<UserProfile> profile;
  QString error;
  try {
    profile = co_await AuthService::instance().getProfile();
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  // Looked up after the await, so it is the host present once the answer has come.
  DialogHost* host = dialogHost();
  if (!host) co_return;
  // The missing profile marks the failure, not the text, since an exception may carry an empty
  // message.
  if (!profile) {
    qDebug().noquote() << "SettingsPageState.showAccountManagement:" << error;
    const ConfirmRequest request{QStringLiteral("登录失败"), QStringLiteral("获取用户信息失败: ") + error,
                            QStringLiteral("确定"), QString(), false};
    co_await host->confirm(request);
    co_return;
  }
  QVariantMap arguments;
  // Both values come from the profile just fetched, while the account lines on the tab read what
  // AuthService holds.
  arguments.insert(QStringLiteral("email"), profile->email);
  arguments.insert(QStringLiteral("registered"), registeredText(profile->createdAt));
  co_await host->showDialog(QStringLiteral("AccountInfoDialog"), arguments);
}

ScreenFlow<> SettingsPageState::aboutDialogFlow() {
  DialogHost* host = dialogHost();
  if (!host) co_return;
  QVariantMap arguments;
  arguments.insert(QStringLiteral("name"), QStringLiteral("Sonavi"));
  arguments.insert(QStringLiteral("version"), versionText());
  // QStringLiteral takes only literals, so this macro and the one for the support address must
  // expand to quoted strings at compile time.
  arguments.insert(QStringLiteral("website"), QStringLiteral(SONAVI_WEBSITE));
  arguments.insert(QStringLiteral("email"), QStringLiteral(SONAVI_SUPPORT_EMAIL));
  arguments.insert(QStringLiteral("description"),
                   QStringLiteral("Sonavi是一款英语听力逐句精听训练工具，支持 ASR 语音识别、自动翻译、多端数据同步、"
                                  "间隔重复复习和学习统计等功能。"));
  co_await host->showDialog(QStringLiteral("AboutDialog"), arguments);
}

}  // namespace sonavi
