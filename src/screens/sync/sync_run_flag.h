#pragma once

#include <QObject>

namespace sonavi {

// Whether a sync run started from the sync screen is still under way. The
// screen is rebuilt whenever its tab is shown again while the run goes on;
// the new screen reads this flag and keeps its start buttons inert until the
// run has ended, so that two runs never overlap.
class SyncRunFlag : public QObject {
  Q_OBJECT

 public:
  static SyncRunFlag& instance();

  bool isRunning() const { return _running; }
  void setRunning(bool running);

 signals:
  void changed();

 private:
  SyncRunFlag() = default;
  bool _running = false;
};

}  // namespace sonavi
