#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>
#include <functional>
#include <qcoro/qcorotask.h>

#include "widgets/shared/screen_flow.h"

namespace sonavi {

struct AudioFile;
struct Sentence;
class FilePicker;
class ScreenState;

// A subtitle file imported into one audio file's sentences, as the file list
// and the player offer it: the user picks the file, it is parsed, replacing
// existing sentences is confirmed, the new sentences are stored and the audio
// file is marked processed. The audio file is fixed when the flow begins;
// nothing is stored when it was deleted meanwhile. `stored` runs after the
// sentences are stored and before the success message.
class SubtitleImportFlow {
 public:
  // The subtitle extensions the picker offers (without dots).
  static const QStringList& extensions();
  // The line a replace question adds when some of the sentences it replaces
  // are in the review pool; empty when none is.
  static QString reviewPoolNote(const std::vector<std::shared_ptr<Sentence>>& sentences);
  static ScreenFlow<> run(ScreenState& screen, FilePicker& picker, QString audioFileId, std::function<void()> stored,
                          QString logTag);
};

}  // namespace sonavi
