// The player screen's dictation: after its passes a sentence waits for the
// learner to type what was heard, checks it word by word and keeps the
// sentence's attempts and best share on this device.
#include <QDebug>
#include <QStringList>
#include <cmath>
#include <exception>

#include "screens/player/dictation/player_dictation.h"
#include "services/storage/dictation_records.h"
#include "services/storage/storage_service.h"

namespace sonavi {

namespace {

// Rounds to a whole percent with halves going away from zero: a share of 0.666 reads "67%". A
// share of 0.996 reads "100%" although it is not full.
QString percent(double share) { return QString::number(std::lround(share * 100)) + QLatin1Char('%'); }

}  // namespace

PlayerDictation::PlayerDictation(ScreenState& screen, PlayerContext& context) : ScreenPart(screen), _context(context) {}

// The message is shown for 1.5 seconds, and dropped when the screen has no dialog host.
void PlayerDictation::_snack(const QString& text) {
  if (DialogHost* host = dialogHost()) host->showSnackBar(text, std::chrono::milliseconds(1500));
}

void PlayerDictation::setEnabled(bool on) {
  _enabled = on;
  // Without a unit dictating() stays false after dictation is turned on again, until startUnit()
  // gives it one. The -1 also differs from every real index, so the drill's next pass starts with
  // an empty answer.
  if (!on) _unit = -1;
  emit dictationChanged();
}

// The unit must go with the ids: unit 0 of the new file has the same index as unit 0 of the old
// one, and PlayerDrill::runAction() calls startUnit() only when the index differs.
void PlayerDictation::fileChanged() {
  _answeredIds.clear();
  _unit = -1;
}

bool PlayerDictation::dictating() const {
  // The range check matters because the context's units can be read again while _unit keeps its
  // old index.
  if (!_enabled || _unit < 0 || _unit >= _context.units.size()) return false;
  const SentenceDrill::Phase phase = _context.drillPhase ? _context.drillPhase() : SentenceDrill::Phase::idle;
  // Typing is open during the passes too, not only once the drill waits for the answer. With no
  // drillPhase callback the phase counts as idle, so nothing is dictated.
  return phase == SentenceDrill::Phase::playing || phase == SentenceDrill::Phase::answering;
}

void PlayerDictation::setDictationText(const QString& text) {
  // Returning on equal text keeps a bound field from setting off another signal when it writes
  // back what it was just told.
  if (text == _dictationText) return;
  _dictationText = text;
  emit dictationChanged();
}

QString PlayerDictation::dictationSentenceText() const {
  if (_unit < 0 || _unit >= _context.units.size()) return {};
  QStringList texts;
  const SentenceUnits::Unit& unit = _context.units.unit(_unit);
  for (int i = unit.first; i <= unit.last && i < static_cast<int>(_context.sentences.size()); ++i) {
    // simplified() trims the text and turns inner runs of whitespace into one space, so line
    // breaks in a sentence do not reach the check.
    texts << _context.sentences[static_cast<std::size_t>(i)]->englishText.simplified();
  }
  return texts.join(QLatin1Char(' '));
}

QVariantList PlayerDictation::dictationPieces() const {
  return _dictationResult ? dictationPiecesForView(*_dictationResult) : QVariantList();
}

QString PlayerDictation::dictationScore() const {
  if (!_dictationResult) return {};
  // With 4 of 5 words right and a share of 0.8 this reads "听对 4/5 · 80%".
  QString text = QStringLiteral("听对 %1/%2 · %3")
                     .arg(_dictationResult->rightCount)
                     .arg(_dictationResult->wordCount)
                     .arg(percent(_dictationResult->shareRight()));
  if (_answerShown) text += QStringLiteral(" · 已看答案，不计入成绩");
  return text;
}

QString PlayerDictation::dictationAnswer() const { return _answerShown ? dictationSentenceText() : QString(); }

QString PlayerDictation::dictationHint() const {
  if (!dictating()) return {};
  if (_dictationResult) return QStringLiteral("回车 下一句 · 改后回车 再查一次 · Ctrl+R 重听");
  return QStringLiteral("输入听到的句子，回车检查 · Tab 显示答案 · Ctrl+R 重听");
}

QString PlayerDictation::dictationUnitNote() const {
  if (!dictating()) return {};
  const SentenceUnits::Unit& unit = _context.units.unit(_unit);
  // Both ends belong to the unit: first 3 and last 4 make 2 sentences, while first 3 and last 3
  // make 1 and give no note.
  const int count = unit.last - unit.first + 1;
  if (count < 2) return {};
  return QStringLiteral("本题包含 %1 句").arg(count);
}

QString PlayerDictation::dictationNoteAt(int index) const {
  if (index < 0 || index >= static_cast<int>(_context.sentences.size())) return {};
  StorageService& storage = StorageService::instance();
  if (!storage.isInitialized()) return {};
  const std::optional<DictationScore> score =
      storage.dictation().get(_context.sentences[static_cast<std::size_t>(index)]->id);
  if (!score) return {};
  return QStringLiteral("听写 %1 次 · 最佳 %2").arg(score->attempts).arg(percent(score->best));
}

// The old result and its checked text are cleared together with the typed text, so the first Enter
// on the new unit cannot count as confirming the old answer. Repeated passes of one unit do not
// come here, which keeps what was typed so far.
void PlayerDictation::startUnit(int unit) {
  _unit = unit;
  _dictationText.clear();
  _checkedText.clear();
  _dictationResult.reset();
  _answerShown = false;
  emit dictationChanged();
}

// Answers are kept by sentence id rather than by index, so they still hold when the file is
// re-sorted. An index without a sentence is ignored.
void PlayerDictation::markAnswered(int index) {
  if (!_context.hasSentence(index)) return;
  _answeredIds.insert(_context.sentences[static_cast<std::size_t>(index)]->id);
  emit answeredChanged();
}

void PlayerDictation::showDictationAnswer() {
  if (!dictating()) return;
  // Stays set until startUnit(), so later checks of this unit are not recorded either. Scores
  // recorded before the answer was shown are left as they are.
  _answerShown = true;
  const SentenceUnits::Unit& unit = _context.units.unit(_unit);
  for (int i = unit.first; i <= unit.last; ++i) markAnswered(i);
  emit dictationChanged();
}

ScreenFlow<> PlayerDictation::submitDictationFlow() {
  if (!dictating()) co_return;
  // The result is tested as well as the text: on a new unit both texts are empty and equal, and
  // Enter would otherwise skip it.
  if (_dictationResult && _dictationText == _checkedText) {
    // Checked and not changed since: on to the next sentence.
    emit goOnRequested();
    co_return;
  }
  if (_dictationText.trimmed().isEmpty()) {
    _snack(QStringLiteral("请先输入听到的内容"));
    co_return;
  }
  _dictationResult = checkDictation(dictationSentenceText(), _dictationText);
  _checkedText = _dictationText;
  const SentenceUnits::Unit& unit = _context.units.unit(_unit);
  if (!_answerShown) {
    try {
      DictationRecords& records = StorageService::instance().dictation();
      for (int i = unit.first; i <= unit.last; ++i) {
        // Each sentence of a joined unit gets the share of the whole unit: 0.8 for two sentences
        // is recorded as 0.8 for both. A changed answer checked again is recorded again.
        records.record(_context.sentences[static_cast<std::size_t>(i)]->id, _dictationResult->shareRight());
      }
    } catch (const std::exception& error) {
      // A failed save costs only the record. The flow goes on, so the learner still sees the
      // result.
      qDebug().noquote() << "PlayerPage.dictation: " + QString::fromUtf8(error.what());
      _snack(QStringLiteral("听写成绩保存失败"));
    }
  }
  // Any checked answer counts as answered, right or wrong, so the cards show their text from here
  // on.
  for (int i = unit.first; i <= unit.last; ++i) markAnswered(i);
  emit dictationChanged();
}

}  // namespace sonavi
