#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <functional>
#include <qcoro/qcorotask.h>

namespace sonavi {

class AudioFile;
class FilePicker;
class ScreenState;

// A subtitle file imported into one audio file's sentences, as the file list
// and the player offer it: the user picks the file, it is parsed, replacing
// existing sentences is confirmed, the new sentences are stored and the audio
// file is marked processed. `fileFor` gives the audio file's current record
// after the waits (none when it is gone); `stored` runs after the sentences
// are stored and before the success message. Every outcome is told to the user.
class SubtitleImportFlow {
 public:
  using FileLookup = std::function<std::shared_ptr<AudioFile>()>;

  // The subtitle extensions the picker offers (without dots).
  static const QStringList& extensions();

  static QCoro::Task<> run(ScreenState& screen, FilePicker& picker, FileLookup fileFor, std::function<void()> stored,
                           QString logTag);
};

}  // namespace sonavi
