/*
 * Turns the training modes into the speed of a pass, a stored text and a label for the bar.
 * encode() joins the settings that are switched on with semicolons, and decode() starts from the
 * defaults and takes over each part it can read and finds in range, so a bad part costs that
 * setting alone.
 */
#include "screens/player/drill/training_modes.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace sonavi {

namespace {

bool isGapFactor(double f) {
  for (double allowed : {0.0, 0.5, 1.0, 1.5, 2.0}) {
    // Compared with a tolerance, as a double read from text need not equal the listed one bit for
    // bit.
    if (std::abs(f - allowed) < 1e-9) return true;
  }
  return false;
}

}  // namespace

double TrainingModes::speedOfPass(int pass, double chosenSpeed) const {
  if (!ladderStart) return chosenSpeed;
  // Pass 1 adds no step, and a pass below 1 counts as pass 1. From 1.5 by 0.2, pass 4 comes to 2.1
  // and is cut to 2.0 below.
  const double speed = *ladderStart + ladderStep * std::max(0, pass - 1);
  // Two decimals: 0.75 + 3 × 0.05 is 0.9, not 0.8999999.
  return std::min(kFastestLadderSpeed, std::round(speed * 100) / 100);
}

QString TrainingModes::encode() const {
  // Plain modes give an empty text. A pause with factor 1.5 and three passes gives
  // "pause;gap=1.5;repeat=3".
  QStringList parts;
  if (autoPause) parts << QStringLiteral("pause");
  if (gapFactor > 0) parts << QStringLiteral("gap=") + QString::number(gapFactor);
  if (repeats != 1) parts << QStringLiteral("repeat=") + QString::number(repeats);
  if (ladderStart) {
    parts << QStringLiteral("ladder=") + QString::number(*ladderStart) + QLatin1Char('+') + QString::number(ladderStep);
  }
  if (hideEnglish) parts << QStringLiteral("hideEnglish");
  if (hideChinese) parts << QStringLiteral("hideChinese");
  if (dictation) parts << QStringLiteral("dictation");
  return parts.join(QLatin1Char(';'));
}

TrainingModes TrainingModes::decode(const QString& text) {
  TrainingModes m;
  for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString name = part.section(QLatin1Char('='), 0, 0);
    const QString value = part.section(QLatin1Char('='), 1);
    bool ok = false;
    if (name == QLatin1String("pause")) {
      m.autoPause = true;
    } else if (name == QLatin1String("gap")) {
      const double f = value.toDouble(&ok);
      if (ok && isGapFactor(f)) m.gapFactor = f;
    } else if (name == QLatin1String("repeat")) {
      const int n = value.toInt(&ok);
      if (ok && n >= kEndless && n <= kMaxRepeats) m.repeats = n;
    } else if (name == QLatin1String("ladder")) {
      bool okStep = false;
      const double first = value.section(QLatin1Char('+'), 0, 0).toDouble(&ok);
      const double step = value.section(QLatin1Char('+'), 1).toDouble(&okStep);
      // Start and step are taken together or not at all, so a ladder with an unreadable step
      // leaves no half-set ladder.
      if (ok && okStep && first >= 0.25 && first <= 2.0 && step > 0 && step <= 1.0) {
        m.ladderStart = first;
        m.ladderStep = step;
      }
    } else if (name == QLatin1String("hideEnglish")) {
      m.hideEnglish = true;
    } else if (name == QLatin1String("hideChinese")) {
      m.hideChinese = true;
    } else if (name == QLatin1String("dictation")) {
      m.dictation = true;
    }
  }
  // A gap means nothing without the pause. Checking after the loop lets the two parts come in
  // either order.
  if (!m.autoPause) m.gapFactor = 0;
  return m;
}

QString TrainingModes::summary() const {
  QStringList parts;
  if (autoPause) {
    parts << (gapFactor > 0 ? QStringLiteral("跟读停顿 %1×").arg(gapFactor) : QStringLiteral("自动暂停"));
  }
  if (repeats == kEndless) parts << QStringLiteral("循环本句");
  else if (repeats > 1) parts << QStringLiteral("%1 遍").arg(repeats);
  // With one pass the ladder has nothing to climb, so it isn't named.
  if (ladderStart && repeats != 1) parts << QStringLiteral("变速");
  if (blind()) parts << QStringLiteral("盲听");
  if (dictation) parts << QStringLiteral("听写");
  return parts.isEmpty() ? QStringLiteral("正常") : parts.join(QStringLiteral(" · "));
}

}  // namespace sonavi
