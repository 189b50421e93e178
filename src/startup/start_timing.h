#pragma once

#include <QElapsedTimer>
#include <QString>
#include <utility>
#include <vector>

namespace sonavi {

// Times the steps of the start for the start-up benchmark. Only when the
// environment variable SONAVI_START_TIMING is set: then the start prints one
// debug line with each step's time after the window's first frame, and the
// application quits (the benchmark starts it again and again).
class StartTiming {
 public:
  static StartTiming& instance();

  bool enabled() const { return _enabled; }
  // Called first thing in main().
  void begin();
  // The step that just ended ("box open", "migrations", ...).
  void mark(const char* step);
  // "[Startup] timing: box open 120.3 ms, migrations 0.4 ms, ..., total 512.0 ms"
  QString summary() const;

 private:
  StartTiming();

  bool _enabled = false;
  QElapsedTimer _clock;
  qint64 _last = 0;
  std::vector<std::pair<const char*, double>> _steps;
};

}  // namespace sonavi
