// The player screen's timing fixes: nudging the current sentence's start and
// end, shifting the whole file, and undoing.
#include <QDebug>
#include <cmath>
#include <exception>

#include "screens/player/retiming/player_retiming.h"
#include "screens/player/precise_time.h"
#include "services/storage/storage_service.h"

namespace sonavi {

namespace {

constexpr double kLongestShiftSeconds = 3600;

}  // namespace

// SentenceRetiming calls this to store each change. An exception from it passes through, after the
// times are put back, to the catch blocks below.
PlayerRetiming::PlayerRetiming(ScreenState& screen, PlayerContext& context)
    : ScreenPart(screen),
      _context(context),
      _retiming([](const std::vector<std::shared_ptr<Sentence>>& changed) {
        StorageService::instance().addSentences(changed);
      }) {}

void PlayerRetiming::_snack(const QString& text) {
  if (DialogHost* host = dialogHost()) host->showSnackBar(text, std::chrono::milliseconds(1500));
}

// The id is looked up after the change, by the index the keys act on now, and is empty when there
// is none.
void PlayerRetiming::_retimed(const QString& note) {
  const int acted = _context.actedSentence ? _context.actedSentence() : -1;
  const QString id = _context.hasSentence(acted) ? _context.sentences[static_cast<std::size_t>(acted)]->id : QString();
  emit retimed(id, note);
}

void PlayerRetiming::_nudge(bool startSide, int deltaMs) {
  const int index = _context.actedSentence ? _context.actedSentence() : -1;
  if (!_context.hasSentence(index)) {
    _snack(QStringLiteral("请先播放或选择一个句子"));
    return;
  }
  const auto sentence = _context.sentences[static_cast<std::size_t>(index)];
  // False means that the limits left the time where it was, which is no error. The side and the
  // sign of the step then tell which limit was met: a start moved back stops at the file's start,
  // a start moved on stops at the sentence's end.
  bool changed = false;
  try {
    changed = startSide ? _retiming.moveStart(sentence, deltaMs) : _retiming.moveEnd(sentence, deltaMs);
  } catch (const std::exception& error) {
    qDebug().noquote() << "PlayerPage.nudge: " + QString::fromUtf8(error.what());
    _snack(QStringLiteral("保存失败，请重试"));
    return;
  }
  if (!changed) {
    _snack(!startSide      ? QStringLiteral("结束不能早于开始")
           : deltaMs < 0 ? QStringLiteral("开始已在文件开头")
                         : QStringLiteral("开始不能晚于结束"));
    return;
  }
  _retimed(QStringLiteral("本句 %1 – %2").arg(formatPreciseTime(sentence->startTime),
                                                 formatPreciseTime(sentence->endTime)));
}

// Takes back the latest change whatever its kind, a nudge or a shift of the whole file, and the
// sentence undone need not be the one acted on.
void PlayerRetiming::undoRetime() {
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
  _retimed(QStringLiteral("已撤销时间调整"));
}

ScreenFlow<> PlayerRetiming::shiftTimesDialogFlow() {
  DialogHost* host = dialogHost();
  if (!host || _context.sentences.empty()) co_return;
  const QVariant answer = co_await host->showDialog(QStringLiteral("ShiftTimesDialog"), {});
  if (!answer.isValid() || answer.isNull()) co_return;
  bool ok = false;
  const double seconds = answer.toString().trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(seconds) || std::abs(seconds) > kLongestShiftSeconds) {
    _snack(QStringLiteral("请输入 -3600 到 3600 之间的秒数"));
    co_return;
  }
  // Rounded to whole milliseconds: 0.5 gives 500, while -0.0004 gives 0 and ends below as no
  // change.
  const auto offsetMs = static_cast<std::int64_t>(std::llround(seconds * 1000));
  std::int64_t applied = 0;
  try {
    // The offset applied can be smaller than the one asked for. With the first sentence at 800 ms,
    // -2 seconds moves the file by -800, and the note says -0.8.
    applied = _retiming.shiftAll(_context.sentences, offsetMs);
  } catch (const std::exception& error) {
    qDebug().noquote() << "PlayerPage.shiftTimes: " + QString::fromUtf8(error.what());
    _snack(QStringLiteral("保存失败，请重试"));
    co_return;
  }
  if (applied == 0) {
    _snack(offsetMs < 0 ? QStringLiteral("句子已从文件开头开始，无法再提前") : QStringLiteral("时间没有变化"));
    co_return;
  }
  // Only the plus is added, as a negative number brings its own sign.
  const QString sign = applied > 0 ? QStringLiteral("+") : QString();
  _retimed(QStringLiteral("已将全部句子平移 %1%2 秒").arg(sign, QString::number(static_cast<double>(applied) / 1000)));
}

}  // namespace sonavi
