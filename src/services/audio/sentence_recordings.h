#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace sonavi {

// Where the learner's own recordings of sentences are kept on this device:
// one WAV file per sentence, "<dataDirectory>/recordings/<sentenceId>.wav".
// A new recording replaces the file; a deleted sentence's file goes with it.
//
// Sentence ids come from the data and the sync, so only a plain id (ASCII
// letters, digits, '-' and '_', at most kMaxIdLength characters) names a
// file: anything else (empty, "..", "a/b", an absolute path) names none.
class SentenceRecordings {
 public:
  static constexpr int kMaxIdLength = 128;

  explicit SentenceRecordings(QString dataDirectory);

  static bool isPlainId(const QString& sentenceId);

  // "<dataDirectory>/recordings".
  QString directory() const;
  // The recording's path (whether or not it exists); absent for an id that is not plain.
  std::optional<QString> pathFor(const QString& sentenceId) const;
  bool has(const QString& sentenceId) const;
  // Removes the sentence's recording; whether there was one.
  bool remove(const QString& sentenceId);
  // Removes the recordings of these sentences; how many there were.
  int removeFor(const QStringList& sentenceIds);
  // Removes every file in the folder that is not the recording of one of
  // these sentences (recordings of deleted sentences, and what a recording
  // cut off by a crash left behind); how many files it removed. A recording
  // in progress for a live sentence is kept.
  int removeAllExcept(const QSet<QString>& liveSentenceIds);

 private:
  QString _dataDirectory;
};

}  // namespace sonavi
