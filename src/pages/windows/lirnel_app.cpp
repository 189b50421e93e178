/*
 * Builds the objects behind the window and publishes them to QML. The constructor creates them all
 * as children of this object; load() then registers them by name in the engine's root context and
 * loads the root QML, so it has to come after construction and needs a running GUI application.
 */
#include "pages/windows/lirnel_app.h"

#include <QDebug>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>

#include "providers/audio_provider.h"
#include "providers/balance_provider.h"
#include "providers/folder_provider.h"
#include "providers/payment_provider.h"
#include "providers/review_provider.h"
#include "providers/sentence_provider.h"
#include "providers/stats_provider.h"
#include "providers/word_provider.h"
#include "widgets/shared/app_lifecycle.h"
#include "widgets/shared/hive_lifecycle_observer.h"
#include "widgets/shared/qml_dialog_host.h"
#include "widgets/windows/design_system/app_fonts.h"
#include "widgets/windows/desktop_scaffold.h"

namespace sonavi {

const QStringList& LirnelApp::providerNames() {
  static const QStringList names = {
      QStringLiteral("folderProvider"), QStringLiteral("audioProvider"),  QStringLiteral("sentenceProvider"),
      QStringLiteral("wordProvider"),   QStringLiteral("reviewProvider"), QStringLiteral("statsProvider"),
      QStringLiteral("balanceProvider"), QStringLiteral("paymentProvider")};
  return names;
}

LirnelApp::LirnelApp(LifecycleSource* lifecycle, QObject* parent) : QObject(parent) {
  // From the outside in: the lifecycle observer, then the state holders.
  _lifecycle = lifecycle ? lifecycle : new GuiLifecycleSource();
  // Applies to a source passed in as well: from here on it is deleted with this object, and the
  // caller must not delete it.
  _lifecycle->setParent(this);
  _observer = new HiveLifecycleObserver(_lifecycle, HiveLifecycleObserver::hiveActions(), this);

  _folder = new FolderProvider(this);
  _audio = new AudioProvider(this);
  _sentence = new SentenceProvider(this);
  _word = new WordProvider(this);
  _review = new ReviewProvider(this);
  _stats = new StatsProvider(this);
  _balance = new BalanceProvider(this);
  _payment = new PaymentProvider(this);
  // Same order as providerNames(), because load() pairs the two lists by index.
  _providers = {_folder, _audio, _sentence, _word, _review, _stats, _balance, _payment};

  _scaffold = new DesktopScaffoldState(this);
  _dialogHost = new QmlDialogHost(this);
}

LirnelApp::~LirnelApp() {
  // Screens still waiting on a dialog are answered before the providers go.
  delete _dialogHost;
  // Deleting a child also removes it from its parent's list, so the base destructor, which deletes
  // the providers after this body, does not delete the host twice.
  _dialogHost = nullptr;
}

QQuickWindow* LirnelApp::load(QQmlApplicationEngine& engine) {
  AppFonts::load();
  // The style can be chosen once per process, before any control loads.
  if (QQuickStyle::name().isEmpty()) QQuickStyle::setStyle(QStringLiteral("Material"));
  // Lets QML outside the module (a screen's own test view) import Sonavi.
  engine.addImportPath(QStringLiteral("qrc:/"));
  // The properties are set before the load because bindings are evaluated while the QML loads and
  // would find the names undefined. The context does not take ownership.
  QQmlContext* context = engine.rootContext();
  // Index 2, for example, publishes _sentence as "sentenceProvider". A holder added to one list
  // must be added at the same place in the other.
  for (int i = 0; i < _providers.size(); ++i) context->setContextProperty(providerNames().at(i), _providers.at(i));
  context->setContextProperty(QStringLiteral("desktopScaffold"), _scaffold);
  context->setContextProperty(QStringLiteral("dialogHost"), _dialogHost);
  context->setContextProperty(QStringLiteral("appLifecycle"), _lifecycle);
  engine.load(QUrl(QStringLiteral("qrc:/Sonavi/LirnelApp.qml")));
  // load() returns no status; a failed load shows only as a missing root object.
  if (engine.rootObjects().isEmpty()) return nullptr;
  // Takes the engine's first root, so the engine should not have loaded another one before. A root
  // that is not a window gives null too.
  return qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
}

}  // namespace sonavi
