#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>

namespace sonavi {

// Where the progress bar stands between the player's reports. While playing,
// libmpv reports the time some twenty times a second and unevenly (up to
// 100 ms apart), so a bar that moves only on reports stutters. While playing,
// the bar moves on from the last report at the playing speed, on a tick of
// its own, never more than kMostAheadMs past that report; paused, it stands
// at the report and nothing ticks. Only the bar follows this: every decision
// of the page (the sentence, gaps, the drill) keeps the reported time.
class ProgressClock : public QObject {
  Q_OBJECT
 public:
  static constexpr int kTickMs = 25;
  static constexpr std::int64_t kMostAheadMs = 120;

  explicit ProgressClock(QObject* parent = nullptr);

  void reported(std::int64_t positionMs);
  void setPlaying(bool playing);
  void setSpeed(double speed) { _speed = speed; }
  // The bar's position: the last report plus what has played since.
  std::int64_t positionMs() const;

 signals:
  void ticked();

 private:
  QTimer _tick;
  QElapsedTimer _sinceReport;
  std::int64_t _reportedMs = 0;
  double _speed = 1.0;
  bool _playing = false;
};

}  // namespace sonavi
