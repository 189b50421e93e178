#pragma once

#include <QString>
#include <vector>

namespace sonavi {

class StorageService;
struct AudioFile;

// How deletions travel between devices. Screens only mark records deleted;
// a sync run removes them at three points:
// - before the push, the dependants of marked records (only the marked
//   parents travel) and the app's own copies of the audio bytes;
// - during the pull, each record the service reports deleted, with its
//   dependants (audio bytes stay on disk there); a group leaves its words
//   and sentences to "default", which no pulled deletion removes;
// - after the pull, every record still marked.
// The review log is history: no deletion removes its entries, but a pulled
// deletion of an entry itself. Box write failures are passed on; a local file that cannot be deleted is
// logged and skipped.
class SyncDeletions {
 public:
  explicit SyncDeletions(StorageService& storage) : _storage(storage) {}

  void cascadeDeleteBeforePush();
  void processDeletions(const QString& table, const std::vector<QString>& keys);
  void deleteLogicallyDeletedAfterPush();

  void cascadeDeleteFolder(const QString& id);
  void cascadeDeleteAudioFile(const QString& id);
  void cascadeDeleteSentence(const QString& id);
  void cascadeDeleteWord(const QString& word);
  void cascadeDeleteGroup(const QString& id);
  void cascadeDeleteReviewHistory(const QString& id);

  // Whether the bytes of this audio file are the app's own copy inside its
  // data directory, so that removing the record may delete them.
  static bool ownsLocalBytes(const AudioFile& file);

 private:
  // Keys the service reported deleted, by table.
  struct Deleted {
    std::vector<QString> folders;
    std::vector<QString> files;
    std::vector<QString> sentences;
    std::vector<QString> words;
    std::vector<QString> groups;
  };
  void _cascade(const Deleted& deleted);
  void _removeGroups(const std::vector<QString>& ids);
  // Deletes the app's own copy of the audio bytes; failures are logged
  // under the given heading and do not stop the caller.
  void _deleteLocalBytes(const AudioFile& file, const char* failureHeading);

  StorageService& _storage;
};

}  // namespace sonavi
