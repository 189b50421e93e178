#pragma once

#include <QHash>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <optional>
#include <vector>

#include "services/storage/local_days.h"
#include "store/box.h"

namespace sonavi {

class StorageService;

// The figures of the statistics screen and the review home, kept up to date
// as records are written: a rating changes one item and adds one log entry,
// and the counts it touches move by one instead of being counted again.
//
// Each part follows one box through that box's change stamp. A write the
// part saw coming (its stamp was the one before the write) is applied key by
// key; any other change (open, a failed write, a large batch) leaves the
// stamps apart, and the part is read again from the box the next time a
// figure is asked for. Deleted records count nowhere.
class StatsIndex : public BoxObserver {
 public:
  // Memory states: 0 new, 1 learning, 2 young, 3 mature; -1 none.
  struct States {
    std::int64_t count[4] = {0, 0, 0, 0};
  };
  // Sentence figures of one audio file.
  struct FileFigures {
    std::int64_t sentences = 0;
    std::int64_t pooled = 0;
    std::int64_t pooledMature = 0;
    std::int64_t reviewsOfPooled = 0;
    std::int64_t reviewsOfAll = 0;
  };
  // -1: every group; -2: a group no record has.
  using GroupFilter = std::int32_t;

  explicit StatsIndex(const StorageService& storage);
  ~StatsIndex() override;
  StatsIndex(const StatsIndex&) = delete;
  StatsIndex& operator=(const StatsIndex&) = delete;

  // Follows the storage service's boxes from now on (called again after each
  // init: boxes of an earlier init no longer match and are ignored).
  void attach();
  // Reads the log, the words and the sentences on a thread of its own. Until
  // it ends, every other call here waits for it, and so must anything that
  // touches those three boxes (the storage service's accessors do).
  void prepareInBackground();
  // Waits for that read to end: at once when none runs, or when called from
  // the read itself.
  void settle();
  // Waits only for the first stage of that read: the log's days, the words
  // and the sentences (the figures of the first screen and the review home).
  void settleFirst();
  // Called on the log's thread between the two stages (tests hold it there).
  static std::function<void()> holdSentenceReviewsForTest;
  void boxWritten(const Box& box, std::uint64_t stampBefore, const std::vector<BoxWrite>& writes) override;

  std::int64_t reviewsOnDay(std::int64_t julianDay, const std::optional<QString>& group);
  std::int64_t streak(const std::optional<QString>& group);
  // Review counts of the days first .. first + n - 1.
  std::vector<std::int64_t> reviewsOnDays(std::int64_t first, int n, const std::optional<QString>& group);
  std::int64_t dueWords(const std::optional<QString>& group, std::int64_t nowMicros);
  std::int64_t dueSentences(const std::optional<QString>& group, std::int64_t nowMicros);
  States wordStates(const std::optional<QString>& group);
  States sentenceStates(const std::optional<QString>& group);
  // Words plus pooled sentences whose next review lies in [from, to).
  std::int64_t scheduledBetween(const std::optional<QString>& group, std::int64_t from, std::int64_t to);
  std::int64_t wordCount(const std::optional<QString>& group);
  std::int64_t sentenceCount(const std::optional<QString>& group);
  FileFigures fileFigures(const QString& audioFileId);
  // The keys of the live sentences of an audio file, in key order.
  std::vector<QString> sentenceKeysOfFile(const QString& audioFileId);
  // audioCount, totalSentences, reviewedSentences, reviewCount of a folder.
  struct FolderFigures {
    std::int64_t audioCount = 0;
    std::int64_t totalSentences = 0;
    std::int64_t reviewedSentences = 0;
    std::int64_t reviewCount = 0;
  };
  FolderFigures folderFigures(const QString& folderId);

  LocalDays& days() {
    settleFirst();
    return _days;
  }

 private:
  // Writes of more keys than this are not applied one by one: the part is
  // read again instead (an import or a sync pull).
  static constexpr std::size_t kLargestIncrementalWrite = 512;

  struct WordRow {
    std::int64_t nextReview;
    std::int64_t interval;
    std::int32_t group;
  };
  struct SentenceRow {
    std::int64_t nextReview;
    std::int64_t interval;
    std::int32_t group;
    std::int32_t file;
    bool hasNextReview;
    bool pooled;
  };
  // The log keeps no row per entry: entries are added, and the rare write
  // that replaces or removes one makes the log be read again. Its reviews
  // per day and per sentence are two parts, each read when first asked for:
  // the first screen shows days, only file figures need sentences.
  struct LogPart {
    std::uint64_t stamp = 0;
    std::int64_t utcOffset = 0;  // the zone the days were counted in
    std::vector<QHash<std::int32_t, std::int64_t>> perDay;  // per group: day -> reviews
  };
  struct SentenceReviewPart {
    std::uint64_t stamp = 0;
    QHash<QString, std::int64_t> reviews;  // sentence id -> reviews
  };
  struct WordGroup {
    std::vector<std::int64_t> nextReviews;  // sorted
    States states;
    std::int64_t count = 0;
  };
  struct WordPart {
    std::uint64_t stamp = 0;
    QHash<QString, WordRow> rows;
    std::vector<WordGroup> groups;
  };
  struct SentenceGroup {
    std::vector<std::int64_t> nextReviews;        // sorted: every sentence with a next review
    std::vector<std::int64_t> pooledNextReviews;  // sorted: pooled sentences with a next review
    std::int64_t pooledUnscheduled = 0;
    States states;
    std::int64_t count = 0;
  };
  struct FileSlot {
    QString id;
    std::vector<QString> keys;  // sorted: the file's live sentences
    std::int64_t sentences = 0;
    std::int64_t pooled = 0;
    std::int64_t pooledMature = 0;
  };
  struct SentencePart {
    std::uint64_t stamp = 0;
    QHash<QString, SentenceRow> rows;
    std::vector<SentenceGroup> groups;
    std::vector<FileSlot> files;
    QHash<QString, std::int32_t> fileIndex;
  };
  // Review counts per audio file: follows both the log and the sentences.
  struct FileReviewPart {
    std::uint64_t logStamp = 0;
    std::uint64_t sentenceStamp = 0;
    std::vector<std::int64_t> reviewsOfPooled;  // per file slot
    std::vector<std::int64_t> reviewsOfAll;
  };
  struct FolderPart {
    std::uint64_t audioFilesStamp = 0;
    std::uint64_t sentenceStamp = 0;
    std::uint64_t fileReviewLogStamp = 0;
    QHash<QString, FolderFigures> byFolder;
  };

  // The groups a thread has seen, so that it takes the lock on the shared
  // list only for a group new to it.
  struct GroupCache {
    std::vector<std::pair<QString, std::int32_t>> seen;
    std::size_t last = 0;
  };
  // The boxes the parts follow, reached without waiting for the reading in
  // the background (the figures wait for the stage they read).
  Box& logBox() const;
  Box& wordBox() const;
  Box& sentenceBox() const;
  void firstPartDone(bool read);
  std::int32_t intern(const QString& group, GroupCache& cache);
  std::int32_t intern(const QString& group) { return intern(group, _groupCache); }
  // Only after the parts a figure reads are in step: they name the groups.
  GroupFilter filter(const std::optional<QString>& groupId) const;
  void syncLog();
  // Reviews of one day, from the log as it stands.
  std::int64_t reviewsOn(std::int32_t day, GroupFilter g) const;
  void syncSentenceReviews();
  void syncWords();
  void syncSentences();
  void syncFileReviews();
  void syncFolders();
  bool fileReviewsFollow(std::uint64_t logStamp, std::uint64_t sentenceStamp) const;

  void addSentenceReview(const QString& sentenceId, bool fileReviewsLive);
  void addWordRow(const QString& key, const WordRow& row);
  void removeWordRow(const QString& key);
  void addSentenceRow(const QString& key, const SentenceRow& row, bool fileReviewsLive);
  void removeSentenceRow(const QString& key, bool fileReviewsLive);
  void countSentenceReviews(const SentenceRow& row, std::int64_t reviews, int sign);
  std::int32_t fileSlot(const QString& audioFileId);

  const StorageService& _storage;
  // The log is read on one thread, the words and sentences on another.
  std::thread _preparingLog;
  std::thread _preparingItems;
  std::atomic<bool> _busy{false};
  // The background reads still running (the last one joins their parts).
  std::atomic<int> _preparingLeft{0};
  std::mutex _settling;
  // The first stage's parts still being read, and whether one failed.
  std::mutex _firstLock;
  std::condition_variable _firstDone;
  int _firstLeft = 0;
  bool _firstFailed = false;
  std::mutex _groupsLock;
  std::vector<QString> _groupNames;
  GroupCache _groupCache;
  LocalDays _days;
  LogPart _log;
  SentenceReviewPart _sentenceReviews;
  WordPart _words;
  SentencePart _sentences;
  FileReviewPart _fileReviews;
  FolderPart _folders;
};

}  // namespace sonavi
