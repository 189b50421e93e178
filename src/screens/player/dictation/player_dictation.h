#pragma once

#include <QSet>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "screens/player/dictation/dictation_check.h"
#include "screens/player/player_context.h"
#include "widgets/shared/screen_part.h"

namespace sonavi {

// The player's dictation: after its passes a unit waits for the learner to
// type what was heard, checks it word by word and keeps each sentence's
// attempts and best share on this device. The drill decides when a unit is
// dictated; this part holds the answer for it.
class PlayerDictation : public ScreenPart {
  Q_OBJECT
  QML_ANONYMOUS
  // The field, and once checked the words in colour (maps of "text", "kind"
  // — right, missing, wrong, extra — and "expected").
  Q_PROPERTY(bool dictating READ dictating NOTIFY dictationChanged)
  Q_PROPERTY(QString dictationText READ dictationText WRITE setDictationText NOTIFY dictationChanged)
  Q_PROPERTY(bool dictationChecked READ dictationChecked NOTIFY dictationChanged)
  Q_PROPERTY(QVariantList dictationPieces READ dictationPieces NOTIFY dictationChanged)
  Q_PROPERTY(QString dictationScore READ dictationScore NOTIFY dictationChanged)
  Q_PROPERTY(QString dictationAnswer READ dictationAnswer NOTIFY dictationChanged)
  Q_PROPERTY(QString dictationHint READ dictationHint NOTIFY dictationChanged)
  // "本题包含 2 句" when the sentence to write is short ones joined; empty otherwise.
  Q_PROPERTY(QString dictationUnitNote READ dictationUnitNote NOTIFY dictationChanged)

 public:
  PlayerDictation(ScreenState& screen, PlayerContext& context);

  // The training modes turned dictation on or off.
  void setEnabled(bool on);
  bool enabled() const { return _enabled; }
  bool dictating() const;
  QString dictationText() const { return _dictationText; }
  void setDictationText(const QString& text);
  bool dictationChecked() const { return _dictationResult.has_value(); }
  QVariantList dictationPieces() const;
  QString dictationScore() const;
  QString dictationAnswer() const;
  QString dictationHint() const;
  QString dictationUnitNote() const;
  // "听写 2 次 · 最佳 80%"; empty for a sentence never checked.
  Q_INVOKABLE QString dictationNoteAt(int index) const;
  // The text the answer is checked against: the drill's sentence (or the
  // short sentences it is one with).
  QString dictationSentenceText() const;
  const std::optional<DictationResult>& dictationResult() const { return _dictationResult; }

  // The unit the answer is for (-1 for none).
  int unit() const { return _unit; }
  // The drill moved to another unit: a new, empty answer.
  void startUnit(int unit);
  // Another file is loaded: nothing of it was answered yet.
  void fileChanged();
  bool isAnswered(const QString& sentenceId) const { return _answeredIds.contains(sentenceId); }
  void markAnswered(int index);

  // Enter checks the answer (once checked and unchanged, goes on to the next
  // sentence); Tab shows the answer, which then is not scored.
  Q_INVOKABLE void submitDictation() { start(submitDictationFlow()); }
  Q_INVOKABLE void showDictationAnswer();
  ScreenFlow<> submitDictationFlow();

 signals:
  void dictationChanged();
  // A card's text is shown (its sentence was answered).
  void answeredChanged();
  // The checked answer was confirmed: the drill goes on.
  void goOnRequested();

 private:
  void _snack(const QString& text);

  PlayerContext& _context;
  bool _enabled = false;
  QSet<QString> _answeredIds;  // sentences whose dictation was checked or shown
  int _unit = -1;              // the unit the answer is for
  QString _dictationText;
  QString _checkedText;  // the answer as it was checked
  std::optional<DictationResult> _dictationResult;
  bool _answerShown = false;  // Tab: this unit's checks are not scored
};

}  // namespace sonavi
