/*
 * Builds the objects behind the window and publishes them to QML by name before the root view
 * loads. The provider table drives everything about the state holders: the constructor creates
 * them in row order, load() publishes them under the row names, and provider() finds them by row
 * position. This works because entry i of _providers belongs to row i of the table.
 */
#include "widgets/frame/lirnel_app.h"

#include <QCoreApplication>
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
#include "startup/qt_translations.h"
#include "widgets/shared/app_lifecycle.h"
#include "widgets/shared/hive_lifecycle_observer.h"
#include "widgets/shared/qml_dialog_host.h"
#include "widgets/frame/design_system/app_fonts.h"
#include "widgets/frame/desktop_scaffold.h"

namespace sonavi {

namespace {
// Makes a table row whose factory remembers the concrete type, so the table can hold different
// classes behind one signature. Each class needs a constructor taking the parent, which becomes
// its owner.
template <typename Provider>
LirnelApp::ProviderSpec row(const char* name) {
  return {QString::fromLatin1(name), [](QObject* parent) -> QObject* { return new Provider(parent); }};
}
}  // namespace

const std::vector<LirnelApp::ProviderSpec>& LirnelApp::providerTable() {
  static const std::vector<ProviderSpec> table = {
      row<FolderProvider>("folderProvider"), row<AudioProvider>("audioProvider"),
      row<SentenceProvider>("sentenceProvider"), row<WordProvider>("wordProvider"),
      row<ReviewProvider>("reviewProvider"), row<StatsProvider>("statsProvider"),
      row<BalanceProvider>("balanceProvider"), row<PaymentProvider>("paymentProvider"),
  };
  return table;
}

QStringList LirnelApp::providerNames() {
  QStringList names;
  for (const ProviderSpec& spec : providerTable()) names << spec.name;
  return names;
}

// Turns the name into a row position and reads the same position in _providers. An unknown name
// gives null, and so does a holder not created yet, because value() returns null past the end
// while the constructor is still filling the list.
QObject* LirnelApp::provider(const QString& name) const {
  const QStringList names = providerNames();
  const qsizetype i = names.indexOf(name);
  return i < 0 ? nullptr : _providers.value(i);
}

// The typed getters repeat the table's names as text. Renaming a row without its getter still
// compiles, but the getter then returns null.
FolderProvider* LirnelApp::folderProvider() const { return qobject_cast<FolderProvider*>(provider("folderProvider")); }
AudioProvider* LirnelApp::audioProvider() const { return qobject_cast<AudioProvider*>(provider("audioProvider")); }
SentenceProvider* LirnelApp::sentenceProvider() const {
  return qobject_cast<SentenceProvider*>(provider("sentenceProvider"));
}
WordProvider* LirnelApp::wordProvider() const { return qobject_cast<WordProvider*>(provider("wordProvider")); }
ReviewProvider* LirnelApp::reviewProvider() const { return qobject_cast<ReviewProvider*>(provider("reviewProvider")); }
StatsProvider* LirnelApp::statsProvider() const { return qobject_cast<StatsProvider*>(provider("statsProvider")); }
BalanceProvider* LirnelApp::balanceProvider() const {
  return qobject_cast<BalanceProvider*>(provider("balanceProvider"));
}
PaymentProvider* LirnelApp::paymentProvider() const {
  return qobject_cast<PaymentProvider*>(provider("paymentProvider"));
}

LirnelApp::LirnelApp(LifecycleSource* lifecycle, QObject* parent) : QObject(parent) {
  // From the outside in: the lifecycle observer, then the state holders.
  _lifecycle = lifecycle ? lifecycle : new GuiLifecycleSource();
  // Takes ownership of a source passed in by the caller as well, so the caller must not delete it.
  _lifecycle->setParent(this);
  _observer = new HiveLifecycleObserver(_lifecycle, HiveLifecycleObserver::hiveActions(), this);

  for (const ProviderSpec& spec : providerTable()) _providers.append(spec.create(this));

  _scaffold = new DesktopScaffoldState(this);
  _dialogHost = new QmlDialogHost(this);
}

// The other children are deleted later, by the QObject base destructor; deleting the host here
// puts it ahead of them.
LirnelApp::~LirnelApp() {
  // Screens still waiting on a dialog are answered before the providers go.
  delete _dialogHost;
  _dialogHost = nullptr;
}

QQuickWindow* LirnelApp::load(QQmlApplicationEngine& engine) {
  AppFonts::load();
  // Qt's own texts (the file dialog) in the program's language.
  if (QCoreApplication* app = QCoreApplication::instance()) QtTranslations::install(*app);
  // The style can be chosen once per process, before any control loads.
  if (QQuickStyle::name().isEmpty()) QQuickStyle::setStyle(QStringLiteral("Material"));
  // Lets QML outside the module (a screen's own test view) import Sonavi.
  engine.addImportPath(QStringLiteral("qrc:/"));
  // A context does not own the objects set on it, so this object has to outlive the QML that uses
  // them.
  QQmlContext* context = engine.rootContext();
  const QStringList names = providerNames();
  for (int i = 0; i < _providers.size(); ++i) context->setContextProperty(names.at(i), _providers.at(i));
  context->setContextProperty(QStringLiteral("desktopScaffold"), _scaffold);
  context->setContextProperty(QStringLiteral("dialogHost"), _dialogHost);
  context->setContextProperty(QStringLiteral("appLifecycle"), _lifecycle);
  // Fonts, style and context objects must be in place by now, since bindings are evaluated while
  // the root view is being created.
  engine.load(QUrl(QStringLiteral("qrc:/Sonavi/LirnelApp.qml")));
  if (engine.rootObjects().isEmpty()) return nullptr;
  // Null also when the first root object is not a window.
  return qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
}

}  // namespace sonavi
