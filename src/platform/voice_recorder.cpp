/*
 * Maps each VoiceError kind to the sentence the user reads, and keeps one process-wide factory for
 * recorders and one for playbacks. A backend has to be registered before the matching create
 * function is called, which otherwise throws. Each successful create call runs the stored factory
 * again and hands the result to the caller, and registering again replaces the factory.
 */
#include "platform/voice_recorder.h"

#include "platform/voice_playback.h"

namespace sonavi {

namespace {
// Being a function-local static, the factory is built on first use, so registering from another
// file's static initialiser does not depend on initialisation order.
VoiceRecorderFactory& recorderFactory() {
  static VoiceRecorderFactory factory;
  return factory;
}
VoicePlaybackFactory& playbackFactory() {
  static VoicePlaybackFactory factory;
  return factory;
}
}  // namespace

QString voiceErrorText(VoiceError::Kind kind) {
  switch (kind) {
    case VoiceError::Kind::noInputDevice:
      return QStringLiteral("没有找到麦克风，请连接录音设备后重试");
    case VoiceError::Kind::inputFailed:
      return QStringLiteral("录音设备出现问题，录音没有完成，请重试");
    case VoiceError::Kind::fileFailed:
      return QStringLiteral("无法保存录音，请检查磁盘空间后重试");
    case VoiceError::Kind::tooShort:
      return QStringLiteral("录音时间太短，请重新录音");
    case VoiceError::Kind::noOutputDevice:
      return QStringLiteral("没有找到扬声器或耳机，无法播放录音");
    case VoiceError::Kind::outputFailed:
      return QStringLiteral("播放设备出现问题，录音没有播放完");
    case VoiceError::Kind::unreadableFile:
      return QStringLiteral("无法读取录音文件，请重新录音");
  }
  // Reached only for a value outside the enumerators; leaving out a default case lets the compiler
  // warn when a new kind has no sentence.
  return QStringLiteral("录音出现问题，请重试");
}

VoiceError::VoiceError(Kind kind) : AppException(voiceErrorText(kind)), _kind(kind) {}

void registerVoiceRecorderBackend(VoiceRecorderFactory factory) { recorderFactory() = std::move(factory); }
bool hasVoiceRecorderBackend() { return static_cast<bool>(recorderFactory()); }
std::unique_ptr<VoiceRecorder> createVoiceRecorder() {
  // Calling an empty std::function would throw std::bad_function_call, which a handler for
  // VoiceError does not catch.
  if (!recorderFactory()) throw VoiceError(VoiceError::Kind::noInputDevice);
  return recorderFactory()();
}

void registerVoicePlaybackBackend(VoicePlaybackFactory factory) { playbackFactory() = std::move(factory); }
bool hasVoicePlaybackBackend() { return static_cast<bool>(playbackFactory()); }
std::unique_ptr<VoicePlayback> createVoicePlayback() {
  if (!playbackFactory()) throw VoiceError(VoiceError::Kind::noOutputDevice);
  return playbackFactory()();
}

}  // namespace sonavi
