/*
 * Keeps one day count and derives colour and text from it with static functions, so a single
 * changed signal, sent only when the count differs, refreshes all three properties.
 */
#include "widgets/frame/design_system/gamification/streak_flame.h"

namespace sonavi {

void StreakFlameState::setStreak(int streak) {
  if (_streak == streak) return;
  _streak = streak;
  emit changed();
}

QColor StreakFlameState::colorFor(int streak) {
  if (streak < 4) return QColor(0xFF, 0x96, 0x00);
  if (streak <= 6) return QColor(0xFF, 0x6B, 0x00);
  if (streak <= 13) return QColor(0xFF, 0x4B, 0x4B);
  return QColor(0xFF, 0xC8, 0x00);
}

QString StreakFlameState::textFor(int streak) { return QStringLiteral("已经连续学习 %1 天").arg(streak); }

}  // namespace sonavi
