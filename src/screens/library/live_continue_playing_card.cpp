/*
 * Merges two sources into what one card shows: a stored playback state for the file name, position
 * and duration, and the player's streams for the running position and the play flag. The getters
 * work out their values on each read from _state() and the live fields, and changed() makes bound
 * views read them again. Toggling playback just asks the service; _isPlaying follows when the
 * state stream reports.
 */
#include "screens/library/live_continue_playing_card.h"

#include "models/playback_state.h"
#include "providers/audio_provider.h"
#include "services/audio/audio_service.h"

namespace sonavi {

LiveContinuePlayingCardState::LiveContinuePlayingCardState(QObject* parent) : QObject(parent) {
  if (hasAudioPlayerBackend()) setAudioService(&AudioService::instance());
}

void LiveContinuePlayingCardState::setAudioService(AudioService* audio) {
  _audio = audio;
  _listen();
}

void LiveContinuePlayingCardState::_listen() {
  // The old subscriptions go before the null check, so setting a null service also stops the
  // callbacks of the previous one.
  _stateSubscription.cancel();
  _positionSubscription.cancel();
  if (!_audio) return;
  _stateSubscription = _audio->playerStateStream().listen([this](const PlayerState& state) {
    if (_isPlaying == state.playing) return;
    _isPlaying = state.playing;
    emit changed();
  });
  _positionSubscription = _audio->positionStream().listen([this](const Micros& position) {
    _hasPosition = true;
    _livePosition = position.count() / 1000;
    // The position is kept while paused too, but timeText() ignores it then, so there is nothing
    // to announce.
    if (_isPlaying) emit changed();
  });
}

QObject* LiveContinuePlayingCardState::audioProviderObject() const { return _audioProvider; }

void LiveContinuePlayingCardState::setAudioProviderObject(QObject* provider) {
  auto* audio = qobject_cast<AudioProvider*>(provider);
  if (_audioProvider == audio) return;
  // Without this, a replaced provider would go on triggering changed() here.
  if (_audioProvider) disconnect(_audioProvider, nullptr, this, nullptr);
  _audioProvider = audio;
  if (audio) {
    connect(audio, &AudioProvider::changed, this, &LiveContinuePlayingCardState::changed);
    connect(audio, &AudioProvider::playbackStateChanged, this, &LiveContinuePlayingCardState::changed);
  }
  emit changed();
}

void LiveContinuePlayingCardState::setFallbackState(const QVariantMap& state) {
  _fallback = state;
  emit changed();
}

QVariantMap LiveContinuePlayingCardState::_state() const {
  if (_audioProvider) {
    if (const auto recent = _audioProvider->getMostRecentPlaybackStateCached()) {
      return {{QStringLiteral("fileName"), recent->fileName},
              {QStringLiteral("position"), QVariant::fromValue<qint64>(recent->position)},
              {QStringLiteral("duration"), QVariant::fromValue<qint64>(recent->duration)}};
    }
  }
  return _fallback;
}

QString LiveContinuePlayingCardState::fileName() const { return _state().value(QStringLiteral("fileName")).toString(); }

QString LiveContinuePlayingCardState::timeText() const {
  const QVariantMap state = _state();
  const std::int64_t position =
      _isPlaying && _hasPosition ? _livePosition : state.value(QStringLiteral("position")).toLongLong();
  std::int64_t duration = state.value(QStringLiteral("duration")).toLongLong();
  // A stored duration below 1 ms counts as unknown: the player's own is used, in microseconds cut
  // down to milliseconds, or 0 when it has none either.
  if (duration < 1) {
    const auto current = _audio ? _audio->duration() : std::nullopt;
    duration = current ? current->count() / 1000 : 0;
  }
  return formatDuration(position) + QStringLiteral(" / ") + formatDuration(duration);
}

void LiveContinuePlayingCardState::togglePlay() {
  if (!_audio) return;
  if (_audio->isPlaying()) {
    QCoro::connect(_audio->pause(), this, [] {});
  } else {
    QCoro::connect(_audio->resume(), this, [] {});
  }
}

QString LiveContinuePlayingCardState::formatDuration(std::int64_t milliseconds) {
  const auto two = [](std::int64_t n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
  // For 3,725,000 ms this gives 62 minutes and a rest of 5,000 ms, shown as "62:05".
  return two(milliseconds / 60000) + QStringLiteral(":") + two((milliseconds % 60000) / 1000);
}

}  // namespace sonavi
