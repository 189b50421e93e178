#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "models/ecdict_entry.h"
#include "screens/review/word_pronunciation.h"

namespace sonavi {

// The dictionary entry of a tapped word, looked up while the add-word dialog
// asks what to do with it, so that the learner sees the meaning before
// deciding. The dialog binds it; the capture flow takes the answer from it
// when the learner adds the word with its meaning.
//
// The lookup belongs to this object: an answer that comes after it is gone
// (the dialog closed, the screen closed) goes nowhere.
class WordLookup : public QObject {
  Q_OBJECT
  // "looking", "found" or "missing".
  Q_PROPERTY(QString state READ stateName NOTIFY changed)
  // "正在查询释义…", or the note that the dictionary has no entry; empty when found.
  Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
  // The entry's blocks as DictionaryCard shows them (empty until found).
  Q_PROPERTY(QVariantMap card READ card NOTIFY changed)
  // The pronunciation is fetched and can be played.
  Q_PROPERTY(bool canPlay READ canPlay NOTIFY changed)
  Q_PROPERTY(bool playing READ playing NOTIFY changed)
  // Whether "添加并获取解释" has a meaning to add: not once the dictionary said it has none.
  Q_PROPERTY(bool offersMeaning READ offersMeaning NOTIFY changed)

 public:
  enum class State { looking, found, missing };

  explicit WordLookup(QString word, QObject* parent = nullptr);

  // Asks the dictionary (and, for an entry, fetches its pronunciation).
  void start();

  State state() const { return _state; }
  QString stateName() const;
  QString statusText() const;
  bool finished() const { return _state != State::looking; }
  QVariantMap card() const { return _card; }
  const std::optional<EcdictEntry>& entry() const { return _entry; }
  bool canPlay() const { return _hasPronunciation; }
  bool playing() const { return _pronunciation.isPlaying(); }
  bool offersMeaning() const { return _state != State::missing; }
  Q_INVOKABLE void playPronunciation();

 signals:
  void changed();

 private:
  void _answered(const std::optional<EcdictEntry>& entry);

  QString _word;
  State _state = State::looking;
  std::optional<EcdictEntry> _entry;
  QVariantMap _card;
  bool _hasPronunciation = false;
  WordPronunciation _pronunciation;
};

}  // namespace sonavi
