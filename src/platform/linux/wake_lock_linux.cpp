#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDebug>
#include <optional>

#include "platform/wake_lock.h"

namespace sonavi {

namespace {

// The desktop's screen saver inhibition over the session bus. Without a
// session bus or a screen saver service the lock does nothing.
class ScreenSaverWakeLock : public WakeLock {
 public:
  void enable() override {
    if (_count++ > 0) return;
    QDBusInterface saver(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                         QStringLiteral("org.freedesktop.ScreenSaver"), QDBusConnection::sessionBus());
    if (!saver.isValid()) return;
    const QString app = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Sonavi")
                                                                      : QCoreApplication::applicationName();
    const QDBusReply<uint> reply = saver.call(QStringLiteral("Inhibit"), app, QStringLiteral("正在播放音频"));
    if (reply.isValid()) {
      _cookie = reply.value();
    } else {
      qDebug().noquote() << "[WakeLock] Inhibit: " + reply.error().message();
    }
  }
  void disable() override {
    if (_count == 0 || --_count > 0 || !_cookie) return;
    QDBusInterface saver(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                         QStringLiteral("org.freedesktop.ScreenSaver"), QDBusConnection::sessionBus());
    if (saver.isValid()) saver.call(QStringLiteral("UnInhibit"), *_cookie);
    _cookie.reset();
  }

 private:
  int _count = 0;
  std::optional<uint> _cookie;
};

}  // namespace

std::shared_ptr<WakeLock> createPlatformWakeLock() { return std::make_shared<ScreenSaverWakeLock>(); }

}  // namespace sonavi
