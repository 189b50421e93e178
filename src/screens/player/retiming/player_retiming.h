#pragma once

#include <QString>
#include <QtQml/qqmlregistration.h>

#include "screens/player/player_context.h"
#include "screens/player/retiming/sentence_retiming.h"
#include "widgets/shared/screen_part.h"

namespace sonavi {

// The player's timing fixes: the start or end of the sentence the keys act
// on by a step ([ ] and Shift+[ ]), every sentence of the file by an offset
// (a dialog), and undoing them (Ctrl+Z). Each change is stored at once.
class PlayerRetiming : public ScreenPart {
  Q_OBJECT
  QML_ANONYMOUS

 public:
  PlayerRetiming(ScreenState& screen, PlayerContext& context);

  Q_INVOKABLE void nudgeStart(int deltaMs) { _nudge(true, deltaMs); }
  Q_INVOKABLE void nudgeEnd(int deltaMs) { _nudge(false, deltaMs); }
  Q_INVOKABLE void shiftTimes() { start(shiftTimesDialogFlow()); }
  Q_INVOKABLE void undoRetime();

  // Another file is loaded: its changes cannot be undone from here.
  void clearHistory() { _retiming.clear(); }

  ScreenFlow<> shiftTimesDialogFlow();

 signals:
  // The file's sentences were retimed and stored: `sentenceId` (the one the
  // keys acted on, or empty) stays current; `note` says what changed.
  void retimed(const QString& sentenceId, const QString& note);

 private:
  void _nudge(bool startSide, int deltaMs);
  void _retimed(const QString& note);
  void _snack(const QString& text);

  PlayerContext& _context;
  SentenceRetiming _retiming;
};

}  // namespace sonavi
