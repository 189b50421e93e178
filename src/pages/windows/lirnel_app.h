#pragma once

#include <QList>
#include <QObject>
#include <memory>

class QQmlApplicationEngine;
class QQuickWindow;

namespace sonavi {

class AudioProvider;
class BalanceProvider;
class DesktopScaffoldState;
class FolderProvider;
class HiveLifecycleObserver;
class LifecycleSource;
class PaymentProvider;
class QmlDialogHost;
class ReviewProvider;
class SentenceProvider;
class StatsProvider;
class WordProvider;

// The root of the window: owns the lifecycle observer, the eight state
// holders (created once, in their fixed order, disposed with the window), the
// desktop scaffold's state and the dialog host, and hands them to QML as
// context objects before it loads LirnelApp.qml.
class LirnelApp : public QObject {
  Q_OBJECT

 public:
  // `lifecycle` is where lifecycle changes come from; null = the running
  // application's (GuiLifecycleSource). The object takes ownership.
  explicit LirnelApp(LifecycleSource* lifecycle = nullptr, QObject* parent = nullptr);
  ~LirnelApp() override;

  // Picks the controls' style, sets the context objects and loads the root
  // QML. Returns the window, or null when the QML failed to load.
  QQuickWindow* load(QQmlApplicationEngine& engine);

  // The names under which QML sees the state holders, in their order.
  static const QStringList& providerNames();
  QList<QObject*> providers() const { return _providers; }

  FolderProvider* folderProvider() const { return _folder; }
  AudioProvider* audioProvider() const { return _audio; }
  SentenceProvider* sentenceProvider() const { return _sentence; }
  WordProvider* wordProvider() const { return _word; }
  ReviewProvider* reviewProvider() const { return _review; }
  StatsProvider* statsProvider() const { return _stats; }
  BalanceProvider* balanceProvider() const { return _balance; }
  PaymentProvider* paymentProvider() const { return _payment; }
  DesktopScaffoldState* scaffold() const { return _scaffold; }
  QmlDialogHost* dialogHost() const { return _dialogHost; }
  LifecycleSource* lifecycle() const { return _lifecycle; }
  HiveLifecycleObserver* lifecycleObserver() const { return _observer; }

 private:
  LifecycleSource* _lifecycle = nullptr;
  HiveLifecycleObserver* _observer = nullptr;
  FolderProvider* _folder = nullptr;
  AudioProvider* _audio = nullptr;
  SentenceProvider* _sentence = nullptr;
  WordProvider* _word = nullptr;
  ReviewProvider* _review = nullptr;
  StatsProvider* _stats = nullptr;
  BalanceProvider* _balance = nullptr;
  PaymentProvider* _payment = nullptr;
  QList<QObject*> _providers;
  DesktopScaffoldState* _scaffold = nullptr;
  QmlDialogHost* _dialogHost = nullptr;
};

}  // namespace sonavi
