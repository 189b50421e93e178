#pragma once

#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "providers/audio_provider.h"
#include "screens/library/audio_transfer.h"
#include "screens/player/player_context.h"
#include "widgets/shared/screen_part.h"

namespace sonavi {

// The player's audio when its copy is missing on this device: asks whether
// to download the uploaded copy, downloads it with its progress, and keeps
// it as the file's copy (whether or not the player is still open when it
// arrives). A file with no uploaded copy cannot be played: it says so.
class PlayerDownload : public ScreenPart {
  Q_OBJECT
  QML_ANONYMOUS

 public:
  PlayerDownload(ScreenState& screen, PlayerContext& context);

  // The shared transfer by default; tests give fakes.
  void setTransfer(AudioTransfer* transfer) { _transfer = transfer; }

  // The loaded file's copy is not on this device: it is marked pending, and
  // after the learner's yes downloaded. Whether the file can be played now
  // (false: there is no copy, the learner said no, or the download failed;
  // each said in a dialog, and the player closes).
  ScreenFlow<bool> fetchMissingFlow(QPointer<AudioProvider> provider);

 signals:
  // What the loading spinner says ("准备下载...", "下载中 40%").
  void loadingChanged(bool loading, const QString& status);

 private:
  AudioTransfer& _audioTransfer();
  ScreenFlow<> _download(QPointer<AudioProvider> provider);
  ScreenFlow<> _showMessage(QString title, QString message, QString confirmText);

  PlayerContext& _context;
  AudioTransfer* _transfer = nullptr;
};

}  // namespace sonavi
