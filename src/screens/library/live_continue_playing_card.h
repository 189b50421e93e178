#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "platform/audio_player.h"
#include "providers/audio_provider.h"

namespace sonavi {

class AudioService;

// The card to continue the most recently played file. Its state is the
// audio state holder's most recent playback state, else the one it was
// built with; its time line follows the shared player's position while the
// player plays, and its button pauses or resumes the player.
class LiveContinuePlayingCardState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* audioProvider READ audioProviderObject WRITE setAudioProviderObject NOTIFY changed)
  // {fileName, position, duration} used when the state holder has none.
  Q_PROPERTY(QVariantMap fallbackState READ fallbackState WRITE setFallbackState NOTIFY changed)
  Q_PROPERTY(QString fileName READ fileName NOTIFY changed)
  Q_PROPERTY(QString timeText READ timeText NOTIFY changed)
  Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY changed)

 public:
  explicit LiveContinuePlayingCardState(QObject* parent = nullptr);
  // A card over a given audio service (tests); by default the shared one,
  // when an audio engine is running.
  void setAudioService(AudioService* audio);

  QObject* audioProviderObject() const;
  void setAudioProviderObject(QObject* provider);
  QVariantMap fallbackState() const { return _fallback; }
  void setFallbackState(const QVariantMap& state);

  QString fileName() const;
  QString timeText() const;
  bool isPlaying() const { return _isPlaying; }

  Q_INVOKABLE void togglePlay();

  // Whole minutes (not wrapped at 60) and seconds, two digits each.
  static QString formatDuration(std::int64_t milliseconds);

 signals:
  void changed();

 private:
  void _listen();
  // fileName, position, duration of the shown state.
  QVariantMap _state() const;

  QPointer<AudioProvider> _audioProvider;
  AudioService* _audio = nullptr;
  QVariantMap _fallback;
  bool _isPlaying = false;
  bool _hasPosition = false;
  std::int64_t _livePosition = 0;
  Subscription _stateSubscription;
  Subscription _positionSubscription;
};

}  // namespace sonavi
