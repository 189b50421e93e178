/*
 * Runs a dictionary query for one word and turns the answer into properties a dialog can bind.
 * start() leads to _answered(), which settles the state as found or missing and, when found,
 * builds the card and requests the spoken audio. The audio's answer arrives separately, so the
 * meaning can show before playback is offered.
 */
#include "screens/player/capture/word_lookup.h"

#include <qcoro/qcorotask.h>
#include <utility>

#include "screens/review/dictionary_card.h"
#include "services/cloud/ecdict_service.h"

namespace sonavi {

WordLookup::WordLookup(QString word, QObject* parent) : QObject(parent), _word(std::move(word)) {
  // The playing property reads from _pronunciation, so its signal has to be passed on for bindings
  // to update.
  connect(&_pronunciation, &WordPronunciation::playingChanged, this, &WordLookup::changed);
}

void WordLookup::start() {
  // Tied to this object: a late answer is dropped with it.
  QCoro::connect(EcdictService::instance().queryWord(_word), this,
                 [this](const std::optional<EcdictEntry>& entry) { _answered(entry); });
}

void WordLookup::_answered(const std::optional<EcdictEntry>& entry) {
  _entry = entry;
  _state = entry ? State::found : State::missing;
  if (entry) {
    _card = DictionaryCardModel::blocks(*entry);
    QCoro::connect(EcdictService::instance().getTtsAudio(entry->word), this,
                   [this](const std::optional<QString>& path) {
                     // No path means no audio: the entry stays visible, but playPronunciation()
                     // does nothing.
                     _hasPronunciation = path.has_value();
                     emit changed();
                   });
  }
  emit changed();
}

QString WordLookup::stateName() const {
  switch (_state) {
    case State::found: return QStringLiteral("found");
    case State::missing: return QStringLiteral("missing");
    case State::looking: break;
  }
  return QStringLiteral("looking");
}

QString WordLookup::statusText() const {
  switch (_state) {
    case State::looking: return QStringLiteral("正在查询释义…");
    case State::missing: return QStringLiteral("词典中没有找到这个词的释义");
    case State::found: break;
  }
  return {};
}

void WordLookup::playPronunciation() {
  if (!_entry || !_hasPronunciation) return;
  QCoro::connect(_pronunciation.play(_entry->word), this, [] {});
}

}  // namespace sonavi
