// The player screen's timing fixes: nudging the current sentence's start and
// end, shifting the whole file, and undoing.
#include <QDebug>
#include <cmath>
#include <exception>

#include "screens/player/player_page.h"
#include "services/storage/storage_service.h"

namespace sonavi {

namespace {

// Bounds a whole-file shift on both sides of zero. The message in shiftTimesDialogFlow spells out
// 3600 itself, so change the two together.
constexpr double kLongestShiftSeconds = 3600;

}  // namespace

QString PlayerPageState::formatPreciseTime(double milliseconds) {
  // Rounds to tenths before splitting, so a carry reaches the minutes: 59,960 ms becomes 600
  // tenths and shows as 1:00.0. Negative times show as 0:00.0.
  const auto tenths = static_cast<std::int64_t>(std::llround(std::max(0.0, milliseconds) / 100));
  const std::int64_t seconds = tenths / 10;
  return QString::number(seconds / 60) + QLatin1Char(':') +
         QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0')) + QLatin1Char('.') +
         QString::number(tenths % 10);
}

void PlayerPageState::_snack(const QString& text) {
  if (DialogHost* host = dialogHost()) host->showSnackBar(text, std::chrono::milliseconds(1500));
}

// While a drill is under way, its sentence() counts units, not sentences, so it is mapped to the
// first sentence of that unit: a unit joining sentences 4 and 5 gives 4. The result can be out of
// range when nothing is current, so callers check it before indexing.
int PlayerPageState::_actedSentence() const {
  if (_drilling() && _drill.phase() != SentenceDrill::Phase::idle && _drill.sentence() < _context.units.size()) {
    return _context.units.unit(_drill.sentence()).first;
  }
  return _context.currentSentenceIndex;
}

void PlayerPageState::_afterRetime(const QString& note) {
  const int acted = _actedSentence();
  // The id is taken before the reload because an index may point at another sentence afterwards.
  // If the id is no longer found, the drill and the current sentence are left alone and only the
  // note is shown.
  const QString id = acted >= 0 && acted < static_cast<int>(_context.sentences.size())
                         ? _context.sentences[static_cast<std::size_t>(acted)]->id
                         : QString();
  _reloadSentences();
  for (std::size_t i = 0; i < _context.sentences.size(); ++i) {
    if (_context.sentences[i]->id != id) continue;
    // The drill takes a unit index, so the sentence's new position is converted first.
    _drill.follow(_context.units.unitOf(static_cast<int>(i)));
    _setCurrentSentence(static_cast<int>(i));
    break;
  }
  _snack(note);
}

void PlayerPageState::nudgeStart(int deltaMs) { _nudge(true, deltaMs); }

void PlayerPageState::nudgeEnd(int deltaMs) { _nudge(false, deltaMs); }

void PlayerPageState::_nudge(bool startSide, int deltaMs) {
  const int index = _actedSentence();
  if (index < 0 || index >= static_cast<int>(_context.sentences.size())) {
    _snack(QStringLiteral("请先播放或选择一个句子"));
    return;
  }
  // Holds its own reference to the sentence, whose times are read again for the note once the move
  // has succeeded.
  const auto sentence = _context.sentences[static_cast<std::size_t>(index)];
  bool changed = false;
  try {
    changed = startSide ? _retiming.moveStart(sentence, deltaMs) : _retiming.moveEnd(sentence, deltaMs);
  } catch (const std::exception& error) {
    qDebug().noquote() << "PlayerPage.nudge: " + QString::fromUtf8(error.what());
    _snack(QStringLiteral("保存失败，请重试"));
    return;
  }
  if (!changed) {
    // A refused move gets its reason from the side and direction: an end has one limit, while a
    // start is stopped by the file's beginning when moved earlier and by its own end when moved
    // later.
    _snack(!startSide      ? QStringLiteral("结束不能早于开始")
           : deltaMs < 0 ? QStringLiteral("开始已在文件开头")
                         : QStringLiteral("开始不能晚于结束"));
    return;
  }
  _afterRetime(QStringLiteral("本句 %1 – %2").arg(formatPreciseTime(sentence->startTime),
                                                 formatPreciseTime(sentence->endTime)));
}

void PlayerPageState::undoRetime() {
  bool undone = false;
  try {
    undone = _retiming.undo();
  } catch (const std::exception& error) {
    qDebug().noquote() << "PlayerPage.undoRetime: " + QString::fromUtf8(error.what());
    _snack(QStringLiteral("保存失败，请重试"));
    return;
  }
  if (!undone) {
    _snack(QStringLiteral("没有可撤销的时间调整"));
    return;
  }
  _afterRetime(QStringLiteral("已撤销时间调整"));
}

ScreenFlow<> PlayerPageState::shiftTimesDialogFlow() {
  DialogHost* host = dialogHost();
  if (!host || _context.sentences.empty()) co_return;
  const QVariant answer = co_await host->showDialog(QStringLiteral("ShiftTimesDialog"), {});
  if (!answer.isValid() || answer.isNull()) co_return;
  bool ok = false;
  const double seconds = answer.toString().trimmed().toDouble(&ok);
  // The finite check is needed for NaN, which would pass the range comparison.
  if (!ok || !std::isfinite(seconds) || std::abs(seconds) > kLongestShiftSeconds) {
    _snack(QStringLiteral("请输入 -3600 到 3600 之间的秒数"));
    co_return;
  }
  const auto offsetMs = static_cast<std::int64_t>(std::llround(seconds * 1000));
  std::int64_t applied = 0;
  try {
    applied = _retiming.shiftAll(_context.sentences, offsetMs);
  } catch (const std::exception& error) {
    qDebug().noquote() << "PlayerPage.shiftTimes: " + QString::fromUtf8(error.what());
    _snack(QStringLiteral("保存失败，请重试"));
    co_return;
  }
  // Tests what was applied, not what was asked: an input of 0.0004 rounds to 0 ms and counts as no
  // change.
  if (applied == 0) {
    _snack(offsetMs < 0 ? QStringLiteral("句子已从文件开头开始，无法再提前") : QStringLiteral("时间没有变化"));
    co_return;
  }
  // Only a plus is added, since a negative number brings its own minus: 1500 ms reads +1.5.
  const QString sign = applied > 0 ? QStringLiteral("+") : QString();
  _afterRetime(QStringLiteral("已将全部句子平移 %1%2 秒").arg(sign, QString::number(static_cast<double>(applied) / 1000)));
}

}  // namespace sonavi
