/*
 * Plays a PCM WAV file by reading its samples into memory and letting an audio sink pull them.
 * play() calls _begin() to set up the sink and a shared end object, then awaits that object alone.
 * State changes of the sink lead to _finish(), either directly on a device error or through the
 * _drain timer once the samples have been handed over. Each way a playback can end passes through
 * _finish(), which tears down the sink and reports the result to the end object.
 */
#include "platform/voice/qt_voice_playback.h"

#include <QAudioSink>
#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QMediaDevices>
#include <QCoro/QCoroSignal>
#include <optional>

#include "platform/voice/playback_end.h"
#include "platform/wav_format.h"

namespace sonavi {

namespace {

// What the device still holds when it reports that it took the last sample
// is played within its buffer's length; this margin covers that.
constexpr std::chrono::milliseconds kOutputLatencyMargin{200};

std::optional<QAudioFormat> sinkFormat(const wav::PcmFormat& pcm) {
  QAudioFormat format;
  format.setSampleRate(pcm.sampleRate);
  format.setChannelCount(pcm.channels);
  switch (pcm.bitsPerSample) {
    case 8: format.setSampleFormat(QAudioFormat::UInt8); break;
    case 16: format.setSampleFormat(QAudioFormat::Int16); break;
    case 32: format.setSampleFormat(QAudioFormat::Int32); break;
    default: return std::nullopt;  // 24-bit samples have no QAudioFormat
  }
  return format;
}

// Deleted on a later turn: the end's own queued signal may be what finishes
// the coroutine holding the last reference.
std::shared_ptr<PlaybackEnd> makeEnd() {
  return std::shared_ptr<PlaybackEnd>(new PlaybackEnd, [](PlaybackEnd* end) { end->deleteLater(); });
}

}  // namespace

QtVoicePlayback::QtVoicePlayback(QObject* parent) : VoicePlayback(parent) {
  _drain.setSingleShot(true);
  connect(&_drain, &QTimer::timeout, this, [this] { _finish(true); });
}

// A coroutine still waiting in play() gets false as its result, the same as after stop().
QtVoicePlayback::~QtVoicePlayback() { _finish(false); }

bool QtVoicePlayback::hasOutputDevice() const { return !QMediaDevices::defaultAudioOutput().isNull(); }

// Stays true while _drain waits, since _end is given up only in _finish().
bool QtVoicePlayback::isPlaying() const { return _end != nullptr; }

void QtVoicePlayback::stop() { _finish(false); }

QCoro::Task<bool> QtVoicePlayback::play(QString filePath) {
  const std::shared_ptr<PlaybackEnd> end = _begin(filePath);
  // An empty file or a failed device start has already finished the end inside _begin(). Its
  // signal was emitted before anyone listened, so waiting for it now would never return.
  if (!end->done) co_await qCoro(end.get(), &PlaybackEnd::ended);
  // Only `end` from here on: this object may have been destroyed meanwhile.
  if (end->error) throw VoiceError(*end->error);
  co_return end->playedToEnd;
}

std::shared_ptr<PlaybackEnd> QtVoicePlayback::_begin(const QString& filePath) {
  // Only one playback runs at a time: an earlier play() returns false, even when the new file then
  // turns out to be unreadable.
  _finish(false);

  QFile file(filePath);
  if (!file.open(QIODevice::ReadOnly)) {
    qDebug().noquote() << "[VoicePlayback] cannot open" << filePath << file.errorString();
    throw VoiceError(VoiceError::Kind::unreadableFile);
  }
  const std::optional<wav::DataChunk> chunk = wav::readDataChunk(file);
  const std::optional<QAudioFormat> format = chunk ? sinkFormat(chunk->format) : std::nullopt;
  // With no chunk there is no format either, so the first test keeps the empty chunk from being
  // dereferenced.
  if (!format || !file.seek(chunk->offset)) {
    qDebug().noquote() << "[VoicePlayback] not a PCM WAV file we play:" << filePath;
    throw VoiceError(VoiceError::Kind::unreadableFile);
  }
  QByteArray samples = file.read(chunk->size);
  if (samples.size() != chunk->size) throw VoiceError(VoiceError::Kind::unreadableFile);

  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) {
    qDebug().noquote() << "[VoicePlayback] no output device";
    throw VoiceError(VoiceError::Kind::noOutputDevice);
  }
  // The samples go to the device as they are in the file, without conversion, so a format it does
  // not take ends here.
  if (!device.isFormatSupported(*format)) {
    qDebug().noquote() << "[VoicePlayback]" << device.description() << "does not take" << chunk->format.sampleRate
                       << "Hz," << chunk->format.channels << "channel(s)," << chunk->format.bitsPerSample << "bits";
    throw VoiceError(VoiceError::Kind::outputFailed);
  }

  auto end = makeEnd();
  // Set before the sink starts, because _onState() ignores changes without an end and _finish()
  // needs it to record a start failure.
  _end = end;
  _length = wav::duration(chunk->format, samples.size());
  if (samples.isEmpty()) {
    _finish(true);
    return end;
  }
  _samples = std::make_unique<QBuffer>();
  _samples->setData(samples);
  _samples->open(QIODevice::ReadOnly);
  _sink = std::make_unique<QAudioSink>(device, *format);
  connect(_sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) { _onState(state); });
  _sinceStart.start();
  _sink->start(_samples.get());
  if (_sink->error() != QAudio::NoError) {
    qDebug().noquote() << "[VoicePlayback] the device did not start, error" << _sink->error();
    _finish(false, VoiceError::Kind::outputFailed);
    return end;  // play() throws the error
  }
  qDebug().noquote() << "[VoicePlayback] playing" << filePath << _length.count() << "ms on" << device.description();
  return end;
}

void QtVoicePlayback::_onState(int state) {
  if (!_sink || !_end) return;
  const auto error = _sink->error();
  // Idle with samples left in the buffer is not the end, so nothing happens then.
  if (state == QAudio::IdleState && _samples->atEnd()) {
    // Every sample is with the device; it still plays what it holds.
    const auto played = std::chrono::milliseconds(_sinceStart.elapsed());
    // For a clip of 3000 ms that goes idle after 2900 ms, 100 ms are left and the timer runs 300
    // ms with the margin. If more time than the length has passed, only the margin is waited.
    const auto left = std::max(std::chrono::milliseconds(0), _length - played);
    if (!_drain.isActive()) _drain.start(left + kOutputLatencyMargin);
  } else if (state == QAudio::StoppedState && error != QAudio::NoError) {
    qDebug().noquote() << "[VoicePlayback] the device stopped, error" << error;
    _finish(false, VoiceError::Kind::outputFailed);
  }
}

void QtVoicePlayback::_finish(bool playedToEnd, std::optional<VoiceError::Kind> error) {
  _drain.stop();
  if (_sink) {
    // Disconnected first, so that the stop below does not come back into _onState(). The sink goes
    // before _samples, which it reads from.
    _sink->disconnect(this);
    _sink->stop();
    _sink.reset();
  }
  _samples.reset();
  // Taking _end out makes a repeated call harmless to the result: the second one finds no end to
  // report to.
  if (auto end = std::exchange(_end, nullptr)) end->finish(playedToEnd, error);
}

}  // namespace sonavi
