#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/sentence.h"
#include "platform/audio_player.h"

namespace sonavi {

class AudioService;
class DialogHost;

// Plays one review sentence as a clip of its audio file on the shared
// player. Pressing play on the sentence that is playing pauses it; the next
// press loads the clip again from the sentence's start. The marks (which
// sentence plays) clear when the clip completes.
class SentenceClipPlayer : public QObject {
  Q_OBJECT

 public:
  // Milliseconds of the clip actually played.
  struct Clip {
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool operator==(const Clip&) const = default;
  };
  // Longer than 3000 ms: the end comes 300 ms earlier; longer than 1000 ms:
  // 100 ms earlier; else unchanged. Both ends in whole milliseconds.
  static Clip clipFor(double startTime, double endTime);

  explicit SentenceClipPlayer(QObject* parent = nullptr);
  ~SentenceClipPlayer() override;

  // The shared player by default; tests give one over a fake player.
  void setAudioService(AudioService* audio) { _audio = audio; }
  void setDialogHost(DialogHost* host) { _host = host; }

  QCoro::Task<> play(std::shared_ptr<Sentence> sentence);
  // Whether this sentence is the one playing (same file and same end).
  bool isPlaying(const Sentence& sentence) const;
  bool isPlayingAny() const { return _playingFileId.has_value(); }

 signals:
  void playingChanged();

 private:
  AudioService& _service() const;
  void _clearMarks();

  AudioService* _audio = nullptr;
  DialogHost* _host = nullptr;
  std::optional<QString> _playingFileId;
  std::optional<double> _playingEndTime;
  Subscription _stateSubscription;
};

}  // namespace sonavi
