#pragma once

#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include "models/app_settings.h"
#include "widgets/shared/screen_state.h"

namespace sonavi {

// The login screen: an e-mail address, a one-time code mailed to it, and the
// login through AuthService. A sent code blocks sending again for 60 seconds;
// the countdown timer belongs to the state and ends with it. After a
// successful login the page closes itself with the result true.
class LoginPageState : public ScreenState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
  Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
  Q_PROPERTY(bool isLoggingIn READ isLoggingIn NOTIFY changed)
  Q_PROPERTY(bool isSendingCode READ isSendingCode NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
  Q_PROPERTY(int countdown READ countdown NOTIFY changed)
  Q_PROPERTY(QString sendCodeText READ sendCodeText NOTIFY changed)
  Q_PROPERTY(bool canSendCode READ canSendCode NOTIFY changed)

 public:
  static constexpr int kCountdownSeconds = 60;
  static constexpr int kCodeLength = 6;

  explicit LoginPageState(QObject* parent = nullptr);

  QString email() const { return _email; }
  void setEmail(const QString& email);
  QString code() const { return _code; }
  // Keeps at most six characters.
  void setCode(const QString& code);
  bool isLoggingIn() const { return _isLoggingIn; }
  bool isSendingCode() const { return _isSendingCode; }
  QString errorText() const { return _error; }
  bool hasError() const { return !_error.isEmpty(); }
  int countdown() const { return _countdown; }
  // "发送验证码", or "{n}s" while the countdown runs.
  QString sendCodeText() const;
  bool canSendCode() const { return _countdown == 0 && !_isLoggingIn && !_isSendingCode; }
  bool isCountdownRunning() const { return _countdownTimer.isActive(); }

  Q_INVOKABLE void sendCode() { start(sendCodeFlow()); }
  Q_INVOKABLE void login() { start(loginFlow()); }

  ScreenFlow<> sendCodeFlow();
  ScreenFlow<> loginFlow();

  static bool isValidEmail(const QString& text);

 signals:
  void changed();
  // The login succeeded; the page has asked its navigator to close it.
  void loggedIn();

 private:
  ScreenFlow<bool> _agreedToAccount(std::optional<TextMap> watermarks);
  void _startCountdown();
  void _tick();
  void _setError(const QString& error);

  QString _email;
  QString _code;
  bool _isLoggingIn = false;
  bool _isSendingCode = false;
  QString _error;
  int _countdown = 0;
  QTimer _countdownTimer;
};

}  // namespace sonavi
