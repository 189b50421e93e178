#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace sonavi {

// The streak badge's colour and text for a number of consecutive days.
class StreakFlameState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int streak READ streak WRITE setStreak NOTIFY changed)
  Q_PROPERTY(QColor color READ color NOTIFY changed)
  Q_PROPERTY(QString text READ text NOTIFY changed)

 public:
  explicit StreakFlameState(QObject* parent = nullptr) : QObject(parent) {}

  int streak() const { return _streak; }
  void setStreak(int streak);
  QColor color() const { return colorFor(_streak); }
  QString text() const { return textFor(_streak); }

  // Orange below 4 days, deep orange 4 to 6, red 7 to 13, gold from 14.
  static QColor colorFor(int streak);
  // "已经连续学习 {n} 天".
  static QString textFor(int streak);

 signals:
  void changed();

 private:
  int _streak = 0;
};

}  // namespace sonavi
