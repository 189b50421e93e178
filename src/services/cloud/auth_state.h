#pragma once

#include <QObject>

namespace sonavi {

// Tells whoever shows the login that it changed: a login was stored, the
// user logged out, or the service refused the token (401). Listeners read
// the login afresh from AuthService on changed(); the signal carries nothing.
class AuthState : public QObject {
  Q_OBJECT

 public:
  static AuthState& instance();

  void notifyChanged() { emit changed(); }

 signals:
  void changed();

 private:
  AuthState() = default;
};

}  // namespace sonavi
