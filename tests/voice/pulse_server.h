#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace sonavi::test {

// A PulseAudio server of the test's own, on a private socket, so that the
// voice tests record from and play to a real device on any machine. It runs
// as the test's child: the destructor ends it, and so does the kernel when
// the test dies (parent-death signal), so no server outlives its test.
class PulseServer {
 public:
  enum class Devices {
    // A null sink "speech" (the output, its monitor heard by SinkCapture)
    // and a pipe source "microphone" (the input, fed by MicrophoneFeed).
    speechLoop,
    // No sink and no source at all: a machine without microphone or speaker.
    none,
  };
  static constexpr const char* kSink = "speech";
  static constexpr const char* kMonitor = "speech.monitor";
  static constexpr const char* kMicrophone = "microphone";

  explicit PulseServer(Devices devices);
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  // The named pipe whose samples (16 kHz mono s16le) the microphone gives.
  QString microphonePipe() const { return _dir.filePath(QStringLiteral("microphone.fifo")); }
  // "unix:<socket>", the value for PULSE_SERVER.
  QString address() const { return _address; }
  // Points this process's sound clients at the server (before Qt Multimedia first asks).
  void useInThisProcess() const;
  // A process of the PulseAudio tools (pactl, paplay, parec) set up to talk to this server.
  std::unique_ptr<QProcess> client(const QString& program, const QStringList& arguments) const;
  // Runs pactl to its end; its standard output. Throws when it fails.
  QByteArray pactl(const QStringList& arguments) const;
  // Ends the server now, as when the sound system goes away.
  void kill();
  bool running() const { return _server && _server->state() != QProcess::NotRunning; }

 private:
  QProcessEnvironment _clientEnvironment() const;

  QTemporaryDir _dir;
  QString _address;
  std::unique_ptr<QProcess> _server;
};

}  // namespace sonavi::test
