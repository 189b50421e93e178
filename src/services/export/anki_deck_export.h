#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "services/export/anki_package.h"

namespace sonavi {

class StorageService;

// Which part of the review pool goes into a deck.
struct AnkiExportScope {
  enum class Kind { all, group, folder };
  Kind kind = Kind::all;
  QString id;  // the group's or the folder's id
  static AnkiExportScope everything() { return {}; }
  static AnkiExportScope ofGroup(QString id) { return {Kind::group, std::move(id)}; }
  static AnkiExportScope ofFolder(QString id) { return {Kind::folder, std::move(id)}; }
};

// One clip to cut from an audio file into the deck's media.
struct AnkiClipJob {
  QString sourcePath;
  double startMs = 0;
  double endMs = 0;
  QString mediaName;
};

// A deck ready to be written: the notes (their clip fields already naming
// the clips), the clips still to be cut, and the files already on disk.
struct AnkiExportPlan {
  AnkiPackage package;
  std::vector<AnkiClipJob> clips;
  int sentenceNotes = 0;
  int wordNotes = 0;
  int sentencesWithoutAudio = 0;  // their audio file is not on this device
};

struct AnkiExportProgress {
  int done = 0;   // clips cut
  int total = 0;  // clips to cut
};

struct AnkiExportOutcome {
  int sentenceNotes = 0;
  int wordNotes = 0;
  int clips = 0;
  QStringList clipFailures;  // "{sentence}：{reason}", cards kept without audio
  int sentencesWithoutAudio = 0;
  bool cancelled = false;
};

// Exports review-pool items as a deck package for the flashcard program.
// Sentence notes: 英文, 中文, 音频 (the sentence's clip); word notes: 单词,
// 音标, 释义, 发音 (the cached pronunciation), 例句, 例句翻译 (the sentence
// the word was captured from). One-way: nothing is read back.
class AnkiDeckExport {
 public:
  using Progress = std::function<void(const AnkiExportProgress&)>;
  using CancelFlag = std::shared_ptr<std::atomic<bool>>;

  // Reads the pool on the calling (UI) thread. An empty plan has no notes.
  static AnkiExportPlan plan(const StorageService& storage, const AnkiExportScope& scope);

  // Cuts the clips and writes the package on a worker thread, through
  // "{outPath}.part" renamed when complete; a file already at outPath (the
  // user chose to replace it) is replaced only then. Runs to its end when
  // the screen that started it closes. Throws AppException in Chinese.
  static QCoro::Task<AnkiExportOutcome> run(AnkiExportPlan plan, QString outPath, Progress progress,
                                            CancelFlag cancel);

  // How many sentence and word notes each scope would hold, from one pass
  // over the pool (the scope sheet shows them for every group and folder).
  struct Counts {
    int sentences = 0;
    int words = 0;
  };
  struct ScopeCounts {
    Counts all;
    std::map<QString, Counts> byGroup;
    std::map<QString, Counts> byFolder;  // sentences only
  };
  static ScopeCounts countScopes(const StorageService& storage);

  // The deck's name for a scope: "Sonavi 复习池", "Sonavi · {group}", ...
  static QString deckName(const StorageService& storage, const AnkiExportScope& scope);
};

}  // namespace sonavi
