#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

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

  // One row per state holder, in creation order: the name QML sees it under
  // and how it is made.
  struct ProviderSpec {
    QString name;
    std::function<QObject*(QObject* parent)> create;
  };
  static const std::vector<ProviderSpec>& providerTable();
  static QStringList providerNames();
  QList<QObject*> providers() const { return _providers; }
  QObject* provider(const QString& name) const;

  FolderProvider* folderProvider() const;
  AudioProvider* audioProvider() const;
  SentenceProvider* sentenceProvider() const;
  WordProvider* wordProvider() const;
  ReviewProvider* reviewProvider() const;
  StatsProvider* statsProvider() const;
  BalanceProvider* balanceProvider() const;
  PaymentProvider* paymentProvider() const;
  DesktopScaffoldState* scaffold() const { return _scaffold; }
  QmlDialogHost* dialogHost() const { return _dialogHost; }
  LifecycleSource* lifecycle() const { return _lifecycle; }

 private:
  LifecycleSource* _lifecycle = nullptr;
  HiveLifecycleObserver* _observer = nullptr;
  QList<QObject*> _providers;
  DesktopScaffoldState* _scaffold = nullptr;
  QmlDialogHost* _dialogHost = nullptr;
};

}  // namespace sonavi
