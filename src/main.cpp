#include <QDebug>
#include <QApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

#include "widgets/frame/lirnel_app.h"
#include "platform/documents_directory.h"
#include "platform/mpv_audio_player.h"
#include "platform/voice/qt_voice_backend.h"
#include "services/cloud/service_url.h"
#include "startup/command_line.h"
#include "startup/start_sequence.h"
#include "startup/start_timing.h"

Q_IMPORT_QML_PLUGIN(SonaviPlugin)

namespace {

// A plain window with the reason the start stopped and a button to quit.
int showStartFailure(QGuiApplication& app, const QString& message) {
  QQmlApplicationEngine engine;
  engine.rootContext()->setContextProperty(QStringLiteral("failureMessage"), message);
  engine.loadData(R"(
    import QtQuick
    import QtQuick.Controls
    ApplicationWindow {
      visible: true; width: 460; height: 220; title: "Sonavi"
      Column {
        anchors.fill: parent; anchors.margins: 24; spacing: 20
        Text { width: parent.width; wrapMode: Text.Wrap; text: failureMessage; font.pixelSize: 15 }
        Button { objectName: "quitButton"; text: "退出"; onClicked: Qt.quit() }
      }
    })");
  return app.exec();
}

}  // namespace

int main(int argc, char* argv[]) {
  // "--help" and "--version" answer before anything starts: no window, no
  // audio engine, no data folder.
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  if (const sonavi::CommandLineRequest request = sonavi::readCommandLine(arguments); request.exitCode) {
    std::fputs(request.text.toUtf8().constData(), stdout);
    return *request.exitCode;
  }

  sonavi::StartTiming& timing = sonavi::StartTiming::instance();
  timing.begin();
  // An application with widgets, for the file dialog (SystemFilePicker).
  QApplication app(argc, argv);
  QGuiApplication::setApplicationName(QStringLiteral("Sonavi"));
  QGuiApplication::setOrganizationName(QStringLiteral("Sonavi"));
  QGuiApplication::setApplicationVersion(QStringLiteral(SONAVI_VERSION));

  const QString dataDir = sonavi::documentsDirectory(QGuiApplication::arguments());
  qDebug().noquote() << "[Startup] data directory:" << dataDir;
  sonavi::ServiceUrl::set(sonavi::ServiceUrl::fromArguments(QGuiApplication::arguments()));
  try {
    sonavi::initAudioEngine();
    sonavi::registerQtVoiceBackend();
    timing.mark("toolkit and audio engine");
    sonavi::runStoreStartSteps(dataDir);
  } catch (const std::exception& e) {
    qDebug().noquote() << "[Startup] start stopped:" << e.what();
    showStartFailure(app, sonavi::startFailureMessage(e));
    return 1;
  }

  // The window: state holders, lifecycle observer (application state changes
  // and aboutToQuit), scaffold and dialog host, then the root LirnelApp.
  QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/images/app_icon.png")));
  sonavi::LirnelApp shell;
  timing.mark("providers");
  QQmlApplicationEngine engine;
  QQuickWindow* window = shell.load(engine);
  if (!window) return 1;
  timing.mark("providers' first load and window");
  // Once the first frame is out, libmpv loads on a worker thread.
  QObject::connect(window, &QQuickWindow::frameSwapped, &app, [] { sonavi::preloadAudioEngineInBackground(); },
                   Qt::SingleShotConnection);
  if (timing.enabled()) {
    // The benchmark's run ends with the first frame on screen.
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&timing] {
      timing.mark("first frame");
      qDebug().noquote() << timing.summary();
      QCoreApplication::exit(0);
    }, Qt::SingleShotConnection);
  }
  return app.exec();
}
