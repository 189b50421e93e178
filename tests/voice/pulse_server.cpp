/*
 * Runs a private PulseAudio server in a temporary folder and makes client processes that talk to
 * it. The constructor writes the configuration, starts the server and polls it until it answers,
 * so an object that exists is ready for use; otherwise it throws. Clients find the server through
 * environment variables: client() sets them for a child process, useInThisProcess() for the test
 * program itself. The destructor stops the server.
 */
#include "pulse_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <csignal>
#include <stdexcept>
#include <sys/prctl.h>

namespace sonavi::test {

namespace {

// Replaces the file's content. A failed open and a short write both throw, so the server is not
// started on a partial script.
void writeFile(const QString& path, const QByteArray& text) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size()) {
    throw std::runtime_error("cannot write " + path.toStdString());
  }
}

}  // namespace

// The XXXXXX is replaced by unique characters, so test programs running side by side get separate
// folders and sockets.
PulseServer::PulseServer(Devices devices) : _dir(QDir::tempPath() + QStringLiteral("/sonavi-pulse-XXXXXX")) {
  if (!_dir.isValid()) throw std::runtime_error("cannot create the PulseAudio server's folder");
  const QString runtime = _dir.filePath(QStringLiteral("runtime"));
  QDir().mkpath(runtime);
  // Owner-only access, as is required of an XDG runtime directory.
  QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QString socket = _dir.filePath(QStringLiteral("native"));
  _address = QStringLiteral("unix:") + socket;

  // Anonymous access lets clients connect without sharing a cookie with the server. This module is
  // loaded for each kind of device; the sink and microphone are added for speechLoop alone.
  QByteArray script = "load-module module-native-protocol-unix auth-anonymous=1 socket=" + socket.toUtf8() + "\n";
  if (devices == Devices::speechLoop) {
    script += QByteArray("load-module module-null-sink sink_name=") + kSink + " rate=16000 channels=1\n";
    script += QByteArray("set-default-sink ") + kSink + "\n";
    // Qt lists no monitor among the inputs, and a filter source over the
    // sink's monitor stays silent while the sink plays: the microphone is a
    // pipe that the test feeds (MicrophoneFeed).
    script += QByteArray("load-module module-pipe-source source_name=") + kMicrophone + " file=" +
              microphonePipe().toUtf8() + " format=s16le rate=16000 channels=1\n";
    script += QByteArray("set-default-source ") + kMicrophone + "\n";
  }
  const QString scriptPath = _dir.filePath(QStringLiteral("server.pa"));
  writeFile(scriptPath, script);
  // The clients never start a server of their own when this one is not there.
  writeFile(_dir.filePath(QStringLiteral("client.conf")), "autospawn = no\n");

  _server = std::make_unique<QProcess>();
  // Home, runtime and state all point into the temporary folder, which keeps the server away from
  // the user's own PulseAudio files. Without the bus and display variables it does not attach to
  // the desktop session.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), _dir.path());
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
  env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime);
  env.insert(QStringLiteral("PULSE_STATE_PATH"), _dir.filePath(QStringLiteral("state")));
  env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  env.remove(QStringLiteral("DISPLAY"));
  _server->setProcessEnvironment(env);
  // The server logs to stderr; merging the channels lets readAll() below put that log into the
  // exception.
  _server->setProcessChannelMode(QProcess::MergedChannels);
  // Runs in the child before exec. The kernel then kills the server if the tests crash and no
  // destructor runs. The signal is tied to the thread that started the child, so that thread must
  // outlive the server.
  _server->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
  // -n: no default script, only ours; as root it runs as a user server all
  // the same (with a warning), which is what the test wants.
  _server->start(QStringLiteral("pulseaudio"),
                 {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                  QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                  QStringLiteral("--log-target=stderr"), QStringLiteral("-F"), scriptPath});
  // This says that the program was launched, not that its socket accepts clients yet.
  if (!_server->waitForStarted(10000)) throw std::runtime_error("pulseaudio did not start (scripts/setup installs it)");

  // Ready once pactl gets an answer.
  QDeadlineTimer deadline(15000);
  while (true) {
    auto probe = client(QStringLiteral("pactl"), {QStringLiteral("info")});
    probe->start();
    if (probe->waitForFinished(5000) && probe->exitStatus() == QProcess::NormalExit && probe->exitCode() == 0) break;
    // Gives up early when the server has exited. The 15 s deadline is checked between probes, so a
    // last probe of up to 5 s can run past it.
    if (!running() || deadline.hasExpired()) {
      const QByteArray log = _server->readAll();
      // The destructor does not run for an object whose constructor throws, so the server is
      // stopped here, after its log has been read.
      kill();
      throw std::runtime_error("the test's PulseAudio server did not come up: " + log.toStdString());
    }
    QThread::msleep(50);
  }
}

PulseServer::~PulseServer() { kill(); }

// Asks politely first and forces the end after 5 s. Does nothing when the server was never created
// or has already stopped.
void PulseServer::kill() {
  if (!_server) return;
  if (_server->state() != QProcess::NotRunning) {
    _server->terminate();
    if (!_server->waitForFinished(5000)) {
      _server->kill();
      _server->waitForFinished(5000);
    }
  }
}

QProcessEnvironment PulseServer::_clientEnvironment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("PULSE_SERVER"), _address);
  env.insert(QStringLiteral("PULSE_CLIENTCONFIG"), _dir.filePath(QStringLiteral("client.conf")));
  env.insert(QStringLiteral("HOME"), _dir.path());
  return env;
}

// Must run before this process makes its first PulseAudio connection, since the client library
// reads these variables when it connects. HOME is left as it is for the test program.
void PulseServer::useInThisProcess() const {
  const QProcessEnvironment env = _clientEnvironment();
  for (const char* name : {"PULSE_SERVER", "PULSE_CLIENTCONFIG"}) {
    qputenv(name, env.value(QString::fromLatin1(name)).toUtf8());
  }
}

// Returns the process configured but not started; the caller starts it and owns it. Like the
// server, it is killed when the thread that started it ends.
std::unique_ptr<QProcess> PulseServer::client(const QString& program, const QStringList& arguments) const {
  auto process = std::make_unique<QProcess>();
  process->setProcessEnvironment(_clientEnvironment());
  process->setProgram(program);
  process->setArguments(arguments);
  process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
  return process;
}

// Runs one command to its end and returns its output. A timeout of 10 s, a crash and a nonzero
// exit code all throw, with stderr in the message; the exit code is looked at after a normal exit,
// where it has a meaning.
QByteArray PulseServer::pactl(const QStringList& arguments) const {
  auto p = client(QStringLiteral("pactl"), arguments);
  p->start();
  if (!p->waitForFinished(10000) || p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0) {
    throw std::runtime_error("pactl " + arguments.join(' ').toStdString() + " failed: " +
                             p->readAllStandardError().toStdString());
  }
  return p->readAllStandardOutput();
}

}  // namespace sonavi::test
