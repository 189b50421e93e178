#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "pulse_server.h"

namespace sonavi::test {

// This program's PulseAudio server, started on first use (see main.cpp).
PulseServer& pulseServer();

// Runs a tool to its end; its standard output and error together. Throws when it fails.
inline QByteArray runTool(const QString& program, const QStringList& arguments) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, arguments);
  if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    throw std::runtime_error(program.toStdString() + " " + arguments.join(' ').toStdString() +
                             " failed: " + p.readAll().toStdString());
  }
  return p.readAll();
}

// A WAV file of spoken English made by espeak-ng.
inline QString makeSpeech(const QString& path, const QString& text) {
  runTool(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), path, text});
  return path;
}

// What sox reads in a sound file: its header, and the level of its samples.
struct SoxReport {
  int sampleRate = 0;
  int channels = 0;
  int bits = 0;
  double seconds = 0;
  double rms = 0;  // of full scale 1.0
};

inline SoxReport soxReport(const QString& path) {
  const auto number = [](const QByteArray& text) { return QString::fromUtf8(text).trimmed().toDouble(); };
  SoxReport r;
  r.sampleRate = static_cast<int>(number(runTool(QStringLiteral("sox"), {QStringLiteral("--i"), QStringLiteral("-r"), path})));
  r.channels = static_cast<int>(number(runTool(QStringLiteral("sox"), {QStringLiteral("--i"), QStringLiteral("-c"), path})));
  r.bits = static_cast<int>(number(runTool(QStringLiteral("sox"), {QStringLiteral("--i"), QStringLiteral("-b"), path})));
  r.seconds = number(runTool(QStringLiteral("sox"), {QStringLiteral("--i"), QStringLiteral("-D"), path}));
  const QString stat = QString::fromUtf8(runTool(QStringLiteral("sox"), {path, QStringLiteral("-n"), QStringLiteral("stat")}));
  static const QRegularExpression rms(QStringLiteral(R"(RMS\s+amplitude:\s+([0-9.eE+-]+))"));
  const auto m = rms.match(stat);
  if (!m.hasMatch()) throw std::runtime_error("no RMS amplitude in sox's report: " + stat.toStdString());
  r.rms = m.captured(1).toDouble();
  return r;
}

// The RMS level (of full scale 1.0) of raw 16-bit little-endian samples.
inline double rmsOfS16(const QByteArray& raw) {
  const qsizetype n = raw.size() / 2;
  if (n == 0) return 0;
  double sum = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const double v = qFromLittleEndian<qint16>(raw.constData() + 2 * i) / 32768.0;
    sum += v * v;
  }
  return std::sqrt(sum / static_cast<double>(n));
}

// A sentence's earlier recording, "<folder>/recordings/s1.wav" holding `bytes`: what a failed
// recording must leave as it was. Gives its path.
inline QString earlierRecording(const QString& folder, const QByteArray& bytes = "an earlier recording") {
  const QString recordings = folder + QStringLiteral("/recordings");
  QDir().mkpath(recordings);
  const QString target = recordings + QStringLiteral("/s1.wav");
  QFile file(target);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
    throw std::runtime_error("cannot write the earlier recording");
  }
  return target;
}

// The names of the files in a folder, sorted.
inline QStringList filesIn(const QString& dir) {
  return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Clearly above silence (a null sink's monitor gives exact zeros), clearly
// below espeak-ng's speech (around 0.1).
inline constexpr double kHeardRms = 0.01;

}  // namespace sonavi::test

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <memory>

#include "support/event_loop.h"

namespace sonavi::test {

// Captures what is played into the server's sink (its monitor) as raw
// 16 kHz mono 16-bit samples, for as long as it exists.
class SinkCapture {
 public:
  explicit SinkCapture(const PulseServer& server)
      : _process(server.client(QStringLiteral("parec"),
                               {QStringLiteral("--device=") + PulseServer::kMonitor, QStringLiteral("--format=s16le"),
                                QStringLiteral("--rate=16000"), QStringLiteral("--channels=1"),
                                QStringLiteral("--latency-msec=20")})) {
    QObject::connect(_process.get(), &QProcess::readyReadStandardOutput,
                     [this] { _samples += _process->readAllStandardOutput(); });
    _process->start();
    if (!_process->waitForStarted(10000)) throw std::runtime_error("parec did not start");
  }
  ~SinkCapture() {
    _process->kill();
    _process->waitForFinished(5000);
  }
  // What has been captured so far.
  const QByteArray& samples() {
    _samples += _process->readAllStandardOutput();
    return _samples;
  }

 private:
  std::unique_ptr<QProcess> _process;
  QByteArray _samples;
};

// Speaks into the test server's microphone: from construction on, writes
// the samples (16 kHz mono s16le, over and over) into its pipe at the pace
// a real microphone gives them.
class MicrophoneFeed {
 public:
  MicrophoneFeed(const PulseServer& server, QByteArray samples) : _samples(std::move(samples)) {
    if (_samples.size() < 2) throw std::runtime_error("nothing to speak");
    _pipe.setFileName(server.microphonePipe());
    if (!_pipe.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) throw std::runtime_error("cannot open the microphone's pipe");
    QObject::connect(&_timer, &QTimer::timeout, [this] { _feed(); });
    _clock.start();
    _feed();
    _timer.start(10);
  }

 private:
  static constexpr qint64 kBytesPerSecond = 16000 * 2;
  static constexpr qint64 kLeadMs = 40;

  void _feed() {
    qint64 due = (_clock.elapsed() + kLeadMs) * kBytesPerSecond / 1000;
    due -= due % 2;
    while (_written < due) {
      const qint64 at = _written % _samples.size();
      const qint64 n = std::min(due - _written, static_cast<qint64>(_samples.size()) - at);
      const qint64 w = _pipe.write(_samples.constData() + at, n);
      if (w <= 0) return;
      _written += w;
    }
  }

  QByteArray _samples;
  QFile _pipe;
  QElapsedTimer _clock;
  QTimer _timer;
  qint64 _written = 0;
};

// A sound file's samples as 16 kHz mono s16le (sox).
inline QByteArray asRaw16k(const QString& wav) {
  const QString raw = wav + QStringLiteral(".raw");
  runTool(QStringLiteral("sox"), {wav, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"),
                                  QStringLiteral("16000"), QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                                  QStringLiteral("16"), QStringLiteral("-e"), QStringLiteral("signed-integer"), raw});
  QFile f(raw);
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("sox made no raw samples");
  return f.readAll();
}

// Spoken English, as 16 kHz mono s16le samples (espeak-ng, then sox).
inline QByteArray speechSamples(const QString& folder) {
  return asRaw16k(makeSpeech(folder + QStringLiteral("/speech.wav"),
                             QStringLiteral("Good morning. Could you tell me the way to the station, please? "
                                            "It is about ten minutes from here, just past the old bridge.")));
}

// The stretch from the first to the last sample louder than `level`, in
// milliseconds of 16 kHz mono 16-bit samples.
inline double loudSpanMs(const QByteArray& raw, double level = 0.02) {
  const qsizetype n = raw.size() / 2;
  qsizetype first = -1;
  qsizetype last = -1;
  for (qsizetype i = 0; i < n; ++i) {
    if (std::abs(qFromLittleEndian<qint16>(raw.constData() + 2 * i) / 32768.0) > level) {
      if (first < 0) first = i;
      last = i;
    }
  }
  return first < 0 ? 0.0 : static_cast<double>(last - first) * 1000.0 / 16000.0;
}

}  // namespace sonavi::test
