#pragma once

#include <QObject>

#include "widgets/shared/screen_state.h"

namespace sonavi {

// One concern of a screen that is too large for one object: it lives as long
// as its screen (a member of the screen's state) and shows its dialogs and
// snack bars through the screen's host. Its flows are ScreenFlows like the
// screen's own: each wait ends in ScreenClosed once the part (and with it the
// screen) is gone.
class ScreenPart : public QObject {
  Q_OBJECT

 public:
  explicit ScreenPart(ScreenState& screen) : _screen(screen) {}

  ScreenState& screen() const { return _screen; }
  DialogHost* dialogHost() const { return _screen.dialogHost(); }
  DesktopScaffoldState* scaffold() const { return _screen.scaffold(); }
  // Runs a flow of the part without awaiting it (see ScreenState::start).
  void start(ScreenFlow<> flow) { _screen.start(std::move(flow)); }
  void start(QCoro::Task<> task) { _screen.start(std::move(task)); }
  ScreenState::Alive alive() const { return ScreenState::Alive(this); }

 private:
  ScreenState& _screen;
};

}  // namespace sonavi
