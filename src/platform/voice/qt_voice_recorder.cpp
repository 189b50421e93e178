/*
 * Records the default input into a mono 16-bit WAV file. start() opens a QSaveFile with a
 * provisional header and attaches a WavWriter, into which the audio source pushes its frames.
 * stop() halts the device, writes the real header over the first one and commits the file; until
 * that commit, the target path keeps whatever it held. A failure during recording is stored in
 * _failure and signalled on a later turn, and stop() then throws it. _release() is the shared
 * teardown for success, failure and cancelling.
 */
#include "platform/voice/qt_voice_recorder.h"

#include <QAudioSource>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSaveFile>
#include <QtEndian>
#include <stdexcept>

namespace sonavi {

namespace {

// 16 kHz mono when the device takes it (Qt's PulseAudio backend always
// does: the server resamples); otherwise the device's own rate and channel
// count in 16-bit samples, mixed down to mono by the writer.
std::optional<QAudioFormat> recordingFormat(const QAudioDevice& device) {
  QAudioFormat wanted;
  wanted.setSampleRate(QtVoiceRecorder::kPreferredSampleRate);
  wanted.setChannelCount(1);
  wanted.setSampleFormat(QAudioFormat::Int16);
  if (device.isFormatSupported(wanted)) return wanted;
  // Only the rate and channel count of the device's own format are kept: the writer reads two-byte
  // samples, so a float format, for example, would be misread.
  QAudioFormat own = device.preferredFormat();
  own.setSampleFormat(QAudioFormat::Int16);
  if (device.isFormatSupported(own)) return own;
  return std::nullopt;
}

}  // namespace

// Receives the device's 16-bit frames, mixes each down to one sample and
// appends it to the file after the header. A failed write makes the device
// stop pushing (writeData answers -1) and tells the recorder.
class QtVoiceRecorder::WavWriter : public QIODevice {
 public:
  // The writer holds a reference to the file, so the file must outlive it.
  WavWriter(QSaveFile& file, int inputChannels, std::function<void()> onWriteFailure)
      : _file(file), _inputChannels(inputChannels), _onWriteFailure(std::move(onWriteFailure)) {}

  qint64 dataBytes() const { return _dataBytes; }
  bool failed() const { return _failed; }
  bool isSequential() const override { return true; }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  // Bytes are gathered in _pending and only whole frames are taken out. With stereo input a frame
  // is 4 bytes: 10 pending bytes give 2 frames, written as 4 bytes of mono, and 2 bytes wait for
  // the next push. The whole length is still answered as accepted, because the rest is kept here.
  qint64 writeData(const char* data, qint64 len) override {
    if (_failed) return -1;
    _pending.append(data, len);
    const qint64 frameBytes = 2 * _inputChannels;
    const qint64 frames = _pending.size() / frameBytes;
    QByteArray mono(frames * 2, Qt::Uninitialized);
    const char* in = _pending.constData();
    for (qint64 f = 0; f < frames; ++f) {
      // Summed as int, since two 16-bit samples can exceed 16 bits; the average fits again.
      // Samples 1000 and 500 become 750.
      int sum = 0;
      for (int c = 0; c < _inputChannels; ++c) sum += qFromLittleEndian<qint16>(in + (f * _inputChannels + c) * 2);
      qToLittleEndian<qint16>(static_cast<qint16>(sum / _inputChannels), mono.data() + f * 2);
    }
    _pending.remove(0, frames * frameBytes);
    if (_file.write(mono) != mono.size()) {
      _failed = true;
      _onWriteFailure();
      return -1;
    }
    // Counts the mono bytes written, without the header; both the recorded length and the final
    // header are worked out from it.
    _dataBytes += mono.size();
    return len;
  }

 private:
  QSaveFile& _file;
  const int _inputChannels;
  std::function<void()> _onWriteFailure;
  QByteArray _pending;  // a frame split between two pushes
  qint64 _dataBytes = 0;
  bool _failed = false;
};

namespace {
// One channel whatever the input has, because the writer mixes down. The rate is the input's, as
// nothing here resamples.
wav::PcmFormat fileFormat(const QAudioFormat& input) { return wav::PcmFormat{input.sampleRate(), 1, 16}; }
}  // namespace

QtVoiceRecorder::QtVoiceRecorder(QObject* parent) : VoiceRecorder(parent) {}

QtVoiceRecorder::~QtVoiceRecorder() { _release(); }

bool QtVoiceRecorder::hasInputDevice() const { return !QMediaDevices::defaultAudioInput().isNull(); }

// False from the moment a failure is noted, although _source is kept until stop() or cancel().
bool QtVoiceRecorder::isRecording() const { return _source != nullptr && !_failure; }

// Measured by the samples written, not by a clock: at 16 kHz, 32000 bytes of mono are 1000 ms.
// Zero when there is no recording.
std::chrono::milliseconds QtVoiceRecorder::recordedLength() const {
  if (!_source || !_writer) return std::chrono::milliseconds(0);
  return wav::duration(fileFormat(_source->format()), _writer->dataBytes());
}

void QtVoiceRecorder::start(const QString& filePath) {
  // Starting anew discards a recording still running, along with an old failure.
  cancel();
  const QAudioDevice device = QMediaDevices::defaultAudioInput();
  if (device.isNull()) {
    qDebug().noquote() << "[VoiceRecorder] start: no input device";
    throw VoiceError(VoiceError::Kind::noInputDevice);
  }
  const std::optional<QAudioFormat> format = recordingFormat(device);
  if (!format) {
    qDebug().noquote() << "[VoiceRecorder] start: no 16-bit format on" << device.description();
    throw VoiceError(VoiceError::Kind::inputFailed);
  }
  if (!QDir().mkpath(QFileInfo(filePath).absolutePath())) {
    qDebug().noquote() << "[VoiceRecorder] start: cannot create the folder of" << filePath;
    throw VoiceError(VoiceError::Kind::fileFailed);
  }

  auto file = std::make_unique<QSaveFile>(filePath);
  // Never write into the old recording itself, even where a temporary file
  // cannot be made beside it.
  file->setDirectWriteFallback(false);
  // The header with length 0 holds the place at the front of the file; stop() overwrites it once
  // the length is known.
  if (!file->open(QIODevice::WriteOnly) || file->write(wav::header(fileFormat(*format), 0)) != wav::kHeaderSize) {
    qDebug().noquote() << "[VoiceRecorder] start: cannot write beside" << filePath << file->errorString();
    file->cancelWriting();
    throw VoiceError(VoiceError::Kind::fileFailed);
  }
  auto writer = std::make_unique<WavWriter>(*file, format->channelCount(), [this] {
    _fail(VoiceError::Kind::fileFailed, _file ? _file->errorString() : QString());
  });
  writer->open(QIODevice::WriteOnly);

  auto source = std::make_unique<QAudioSource>(device, *format);
  connect(source.get(), &QAudioSource::stateChanged, this, [this](QAudio::State state) {
    if (state == QAudio::StoppedState && _source && _source->error() != QAudio::NoError) {
      _fail(VoiceError::Kind::inputFailed, QStringLiteral("device error %1").arg(_source->error()));
    }
  });
  // The members are set before the device starts, because _fail() ignores a failure while _source
  // is empty. Up to here a throw leaves the recorder with no recording.
  _file = std::move(file);
  _writer = std::move(writer);
  _source = std::move(source);
  _target = filePath;
  ++_run;
  _source->start(_writer.get());
  if (_source->error() != QAudio::NoError) {
    qDebug().noquote() << "[VoiceRecorder] start: the device did not start, error" << _source->error();
    // Also clears a failure the state handler may have noted during the start, so its queued call
    // finds none and emits nothing; the caller learns of it from the exception alone.
    _release();
    throw VoiceError(VoiceError::Kind::inputFailed);
  }
  qDebug().noquote() << "[VoiceRecorder] recording" << filePath << "from" << device.description() << "at"
                     << format->sampleRate() << "Hz," << format->channelCount() << "channel(s)";
}

std::chrono::milliseconds QtVoiceRecorder::stop() {
  if (_failure) {
    const VoiceError::Kind kind = *_failure;
    _release();
    throw VoiceError(kind);
  }
  if (!_source) throw std::logic_error("VoiceRecorder::stop without a recording");

  // Read now, because the source that knows the format is gone before the header is written.
  const wav::PcmFormat format = fileFormat(_source->format());
  _source->disconnect(this);
  _source->stop();
  _source.reset();
  // Catches a write that failed after the check of _failure at the top.
  if (_writer->failed()) {
    _release();
    throw VoiceError(VoiceError::Kind::fileFailed);
  }
  const qint64 bytes = _writer->dataBytes();
  const std::chrono::milliseconds length = wav::duration(format, bytes);
  // Releasing without a commit drops the new file, so an earlier recording at the target survives
  // a press that was too short.
  if (length < kMinimumLength) {
    qDebug().noquote() << "[VoiceRecorder] stop: only" << length.count() << "ms, not kept";
    _release();
    throw VoiceError(VoiceError::Kind::tooShort);
  }
  const QByteArray header = wav::header(format, static_cast<std::uint32_t>(bytes));
  // The order matters: the commit puts the file in place of the target, and the chain reaches it
  // only when the complete header has been written.
  const bool written = _file->seek(0) && _file->write(header) == header.size() && _file->commit();
  if (!written) {
    qDebug().noquote() << "[VoiceRecorder] stop: cannot finish" << _target << _file->errorString();
    _release();
    throw VoiceError(VoiceError::Kind::fileFailed);
  }
  qDebug().noquote() << "[VoiceRecorder] saved" << _target << length.count() << "ms";
  // The commit has closed the file, so the cancelWriting() in here no longer affects the saved
  // recording.
  _release();
  return length;
}

void QtVoiceRecorder::cancel() { _release(); }

void QtVoiceRecorder::_fail(VoiceError::Kind kind, const QString& why) {
  // The first failure is the one kept; later ones, or one without a source, are dropped.
  if (_failure || !_source) return;
  qDebug().noquote() << "[VoiceRecorder] recording broke off:" << why;
  _failure = kind;
  // This may run inside the device's own push of samples: the device is
  // stopped on the next turn. The file and the failure stay until stop() or
  // cancel(), and a later recording is not told of this one's failure.
  QMetaObject::invokeMethod(
      this,
      [this, run = _run] {
        // If run 1 fails, is cancelled and run 2 starts before this call is delivered, 1 no longer
        // equals _run and nothing is reported. An empty _failure means stop() or cancel() has
        // already dealt with it.
        if (run != _run || !_failure) return;
        if (_source) {
          _source->disconnect(this);
          _source->stop();
        }
        emit failed(voiceErrorText(*_failure));
      },
      Qt::QueuedConnection);
}

// Takes things down along the path of the samples: the device that pushes into the writer, then
// the writer that refers to the file, then the file. Each part is checked or may be empty, so it
// can be called with nothing recording.
void QtVoiceRecorder::_release() {
  if (_source) {
    _source->disconnect(this);
    _source->stop();
    _source.reset();
  }
  _writer.reset();
  if (_file) {
    _file->cancelWriting();
    _file.reset();  // an uncommitted QSaveFile removes its temporary file
  }
  _target.clear();
  _failure.reset();
}

}  // namespace sonavi
