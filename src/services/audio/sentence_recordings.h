#pragma once

#include <QString>
#include <QStringList>
#include <functional>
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
  // Removes the recordings in the folder whose sentence isLive() denies
  // (deleted sentences, with what a recording of theirs cut off by a crash
  // left behind); how many files it removed. Files not named as recordings
  // are not ours and stay; a recording in progress for a live sentence too.
  int removeUnless(const std::function<bool(const QString& sentenceId)>& isLive);

 private:
  QString _dataDirectory;
};

}  // namespace sonavi
