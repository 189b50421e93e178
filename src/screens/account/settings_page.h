#pragma once

#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/app_settings.h"
#include "services/cloud/balance_service.h"
#include "widgets/shared/screen_state.h"

namespace sonavi {

// The settings tab: the account (logged in or not) with its entries to the
// points account, the devices and logging out; shortcuts to the statistics
// and sync tabs; the two playback settings; the about dialog. The login
// state is asked of AuthService at every read, and every change of it
// (a login, wherever it ended, a logout, a refused token) re-reads the
// settings record and the balance, so the view shows whatever holds now.
class SettingsPageState : public ScreenState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY changed)
  Q_PROPERTY(QString accountTitle READ accountTitle NOTIFY changed)
  Q_PROPERTY(QString accountSubtitle READ accountSubtitle NOTIFY changed)
  Q_PROPERTY(QString balanceText READ balanceText NOTIFY changed)
  Q_PROPERTY(int minSentenceDuration READ minSentenceDuration WRITE setMinSentenceDuration NOTIFY changed)
  Q_PROPERTY(QString minSentenceDurationText READ minSentenceDurationText NOTIFY changed)
  Q_PROPERTY(bool skipNonConversation READ skipNonConversation WRITE setSkipNonConversation NOTIFY changed)
  Q_PROPERTY(QString versionText READ versionText NOTIFY changed)

 public:
  static constexpr int kStatsTab = 2;
  static constexpr int kSyncTab = 3;

  explicit SettingsPageState(QObject* parent = nullptr);

  bool isLoggedIn() const;
  // The stored e-mail address, or "已登录".
  QString accountTitle() const;
  // "{yyyy-MM-dd} 注册" from the stored registration time; empty when unknown.
  QString accountSubtitle() const;
  // "余额：{n}" once a balance arrived; empty before.
  QString balanceText() const;
  std::optional<qint64> balance() const { return _balance; }
  // Whole seconds, 1 to 10.
  int minSentenceDuration() const;
  void setMinSentenceDuration(int seconds);
  QString minSentenceDurationText() const;
  bool skipNonConversation() const;
  void setSkipNonConversation(bool skip);
  // "版本 " and the application version.
  QString versionText() const { return QStringLiteral("版本 ") + _version; }

  Q_INVOKABLE void openPointsAccount();
  Q_INVOKABLE void openDeviceManagement();
  Q_INVOKABLE void openStats();
  Q_INVOKABLE void openSync();
  Q_INVOKABLE void goToLogin();
  Q_INVOKABLE void confirmLogout() { start(confirmLogoutFlow()); }
  Q_INVOKABLE void showAccountManagement() { start(accountManagementFlow()); }
  Q_INVOKABLE void showAboutDialog() { start(aboutDialogFlow()); }

  ScreenFlow<> fetchBalanceFlow();
  ScreenFlow<> confirmLogoutFlow();
  ScreenFlow<> logoutFlow();
  ScreenFlow<> accountManagementFlow();
  ScreenFlow<> aboutDialogFlow();

  // A registration time as the account lines show it: "2024-03-07 注册".
  static QString registeredText(const DateTime& createdAt);


 signals:
  void changed();

 private:
  void _onLoginChanged();
  void _reloadSettings();
  void _saveSettings();

  std::shared_ptr<AppSettings> _settings;
  std::optional<qint64> _balance;
  QString _version;
  BalanceService _balanceService;
};

}  // namespace sonavi
