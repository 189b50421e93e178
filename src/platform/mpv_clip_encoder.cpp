/*
 * Cuts a clip by running a private libmpv instance in encoding mode: encodeMp3Clip checks its
 * input, sets the options, initializes the core, loads the source and waits for the end of that
 * file. The options go in before initialize(), so the core starts up already configured for
 * encoding. EncodingInstance owns the handle, and it must be destroyed before the written file is
 * checked, because only then is the output complete.
 */
#include "platform/mpv_clip_encoder.h"

#include <QFile>
#include <QFileInfo>
#include <string>

#include "platform/audio_player.h"
#include "platform/mpv_library.h"

namespace sonavi {

namespace {

// One encoding instance, destroyed (which finishes the output file) on every path.
class EncodingInstance {
 public:
  EncodingInstance() : _mpv(mpvApi().create()) {
    if (!_mpv) throw AudioPlayerError("libmpv 创建失败");
  }
  ~EncodingInstance() { mpvApi().terminate_destroy(_mpv); }
  EncodingInstance(const EncodingInstance&) = delete;
  EncodingInstance& operator=(const EncodingInstance&) = delete;

  void option(const char* name, const QByteArray& value) {
    const int r = mpvApi().set_option_string(_mpv, name, value.constData());
    if (r < 0) throw AudioPlayerError(std::string("libmpv 选项 ") + name + ": " + mpvApi().error_string(r));
  }
  mpv_handle* handle() const { return _mpv; }

 private:
  mpv_handle* _mpv;
};

// Milliseconds as the seconds text given to mpv's time options: 1500 becomes "1.500".
// QByteArray::number writes a decimal point whatever the locale.
QByteArray seconds(double ms) { return QByteArray::number(ms / 1000.0, 'f', 3); }

}  // namespace

void encodeMp3Clip(const QString& sourcePath, double startMs, double endMs, const QString& outPath) {
  // Written as a negation so that a NaN bound is refused too, along with an empty or reversed
  // span.
  if (!(endMs > startMs) || startMs < 0) throw AudioPlayerError("句子的时间无效，无法截取音频");
  if (!QFileInfo(sourcePath).isFile()) throw AudioPlayerError(("音频文件不存在: " + sourcePath).toStdString());
  // A clip left at this path from before must not pass the size check at the end as this call's
  // output.
  QFile::remove(outPath);
  {
    EncodingInstance mpv;
    // Nothing of the user's mpv set-up applies to an export.
    mpv.option("config", "no");
    mpv.option("load-scripts", "no");
    mpv.option("ytdl", "no");
    mpv.option("terminal", "no");
    mpv.option("vid", "no");
    mpv.option("sid", "no");
    mpv.option("audio-display", "no");
    // Encoding mode: the output replaces the sound device.
    mpv.option("o", outPath.toUtf8());
    mpv.option("of", "mp3");
    mpv.option("oac", "libmp3lame");
    mpv.option("oacopts", "b=96k");
    mpv.option("hr-seek", "yes");
    mpv.option("start", seconds(startMs));
    mpv.option("end", seconds(endMs));
    const int init = mpvApi().initialize(mpv.handle());
    if (init < 0) throw AudioPlayerError(std::string("libmpv 初始化失败: ") + mpvApi().error_string(init));
    const QByteArray path = sourcePath.toUtf8();
    const char* load[] = {"loadfile", path.constData(), nullptr};
    const int r = mpvApi().command(mpv.handle(), load);
    if (r < 0) throw AudioPlayerError(std::string("无法打开音频文件: ") + mpvApi().error_string(r));
    for (;;) {
      const mpv_event* event = mpvApi().wait_event(mpv.handle(), 30.0);
      // The 30 seconds limit the wait for one event, not the whole encoding: each event that
      // arrives starts a new wait.
      if (event->event_id == MPV_EVENT_NONE) throw AudioPlayerError("截取音频超时");
      if (event->event_id == MPV_EVENT_SHUTDOWN) throw AudioPlayerError("截取音频时播放器已关闭");
      if (event->event_id != MPV_EVENT_END_FILE) continue;
      const auto* end = static_cast<const mpv_event_end_file*>(event->data);
      if (end && end->reason == MPV_END_FILE_REASON_ERROR) {
        throw AudioPlayerError(std::string("无法解码音频文件: ") + mpvApi().error_string(end->error));
      }
      break;
    }
  }  // destroying the instance finishes the output file
  // QFileInfo gives size 0 for a missing file as well, so this catches both no output and an empty
  // one.
  if (QFileInfo(outPath).size() <= 0) {
    QFile::remove(outPath);
    throw AudioPlayerError("截取的音频为空：句子的时间超出了音频的长度？");
  }
}

}  // namespace sonavi
