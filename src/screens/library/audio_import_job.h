#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace sonavi {

// Where an import of picked audio files stands, for the list's progress line.
struct AudioImportProgress {
  int index = 0;  // 1-based: the file being copied
  int total = 0;
  QString fileName;
  int percent = 0;  // of this file's bytes
};

struct AudioImportOutcome {
  QStringList importedIds;
  QStringList failures;  // "{file name}：{reason}", one per file left out
  bool cancelled = false;
};

// Imports picked audio files into one folder's directory: each is copied on
// a worker thread under a temporary name and renamed when complete, measured,
// and recorded through `record`. A file that cannot be copied or played is
// left out with its reason and its copy removed. The job belongs to the
// folder, not to a screen: it runs to its end when the list closes, and
// stops before the next file (removing a half-made copy) when cancelled.
class AudioImportJob {
 public:
  using Record = std::function<QString(std::int64_t durationSeconds, QString fileName, QString copyPath)>;
  using Progress = std::function<void(const AudioImportProgress&)>;
  using CancelFlag = std::shared_ptr<std::atomic<bool>>;

  static QCoro::Task<AudioImportOutcome> run(QStringList sources, QString targetFolder, Record record,
                                             Progress progress, CancelFlag cancel);
  // Copies `source` to `target` through "{target}.part" on a worker thread;
  // throws with a Chinese reason. A cancelled copy leaves nothing behind and
  // throws ImportCancelled.
  static QCoro::Task<> copyFile(QString source, QString target, std::function<void(int percent)> progress,
                                CancelFlag cancel);

  struct ImportCancelled {};
};

}  // namespace sonavi
