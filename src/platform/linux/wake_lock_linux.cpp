#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDebug>

#include "platform/wake_lock.h"

namespace sonavi {

namespace {

// org.freedesktop.ScreenSaver's Inhibit on the session bus. The inhibition
// lasts until UnInhibit with its cookie (or until the process leaves the
// bus). Without a session bus or a screen saver service there is nothing to
// keep awake, and the lock does nothing.
class LinuxWakeLock : public WakeLock {
 public:
  void enable() override {
    if (_holds++ > 0) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return;
    const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
    if (!bus.interface()->isServiceRegistered(service).value()) return;
    QDBusInterface screenSaver(service, QStringLiteral("/org/freedesktop/ScreenSaver"), service, bus);
    const QDBusReply<uint> reply =
        screenSaver.call(QStringLiteral("Inhibit"), QStringLiteral("Sonavi"), QStringLiteral("保持屏幕常亮"));
    if (reply.isValid()) {
      _cookie = reply.value();
      _inhibited = true;
    } else {
      qDebug().noquote() << "[WakeLock] Inhibit failed:" << reply.error().message();
    }
  }

  void disable() override {
    if (_holds == 0) return;
    if (--_holds > 0 || !_inhibited) return;
    _inhibited = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
    QDBusInterface screenSaver(service, QStringLiteral("/org/freedesktop/ScreenSaver"), service, bus);
    screenSaver.call(QDBus::NoBlock, QStringLiteral("UnInhibit"), _cookie);
  }

 private:
  int _holds = 0;
  bool _inhibited = false;
  uint _cookie = 0;
};

}  // namespace

std::shared_ptr<WakeLock> createPlatformWakeLock() { return std::make_shared<LinuxWakeLock>(); }

}  // namespace sonavi
