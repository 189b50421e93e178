#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "models/record_adapters.h"
#include "platform/loop_mode.h"

namespace sonavi {

class Box;
class BoxStore;
class DictationRecords;
class ListeningRecords;
class DataProtection;
class PendingChanges;
class StatsIndex;

// The one place through which screens and state holders read and change
// records. Returns the stored instances themselves; lists are new lists.
// Writes complete before they return and throw BoxError on failure.
class StorageService {
 public:
  static StorageService& instance();

  // Binds the nine record boxes, the box of pending sync changes and the
  // dictation scores' box, which must be open in the store. When changes may have gone untracked (the
  // pending box is new), every sync watermark is forgotten so that the next
  // run pushes everything.
  void init(BoxStore& store);
  bool isInitialized() const { return _folders != nullptr; }
  // The application documents directory the boxes live in; imported and
  // downloaded audio goes below it.
  const QString& dataDirectory() const { return _dataDirectory; }
  // Whether `path` names a file inside the documents directory (the only
  // place the application ever deletes an audio file from).
  bool isInsideDataDirectory(const QString& path) const;

  // The protection the login token is sealed with; set once at start.
  void setDataProtection(std::shared_ptr<DataProtection> protection);

  // Settings. The token is handed out in plain text (unsealed here, not when
  // the box is read) and sealed here when the settings are saved; only
  // saveSettings stores a changed token.
  std::shared_ptr<AppSettings> getSettings();
  void saveSettings(const std::shared_ptr<AppSettings>& settings);
  // How far the service's clock is ahead of this one (milliseconds), as its
  // last answer told; 0 before any.
  std::int64_t serviceClockOffset() const;
  void saveServiceClockOffset(std::int64_t offset);
  // The names of the synced boxes (or the mark box) found damaged at a start
  // since the last full run (comma-separated), empty when none: their damage
  // made the next run a full one. Cleared by that run.
  QString damagedBeforeFullSync() const;
  void setDamagedBeforeFullSync(const QString& boxes);
  // The review group captured items join and the review tab works on: the
  // settings' choice while it names a live group, else "default".
  QString currentGroupId();
  LoopMode getLoopModeForFolder(const QString& folderId);
  void saveLoopModeForFolder(const QString& folderId, LoopMode mode);
  // The player's training modes of a folder on this device, as the player
  // encodes them; empty: none kept (plain playback).
  QString getTrainingModesForFolder(const QString& folderId);
  void saveTrainingModesForFolder(const QString& folderId, const QString& modes);

  // Folders
  void addFolder(const std::shared_ptr<Folder>& folder);
  std::shared_ptr<Folder> getFolder(const QString& id) const;
  // The live folders, oldest first.
  std::vector<std::shared_ptr<Folder>> getAllFolders() const;
  void deleteFolder(const QString& id);

  // Audio files
  void addAudioFile(const std::shared_ptr<AudioFile>& file);
  std::shared_ptr<AudioFile> getAudioFile(const QString& id) const;
  std::vector<std::shared_ptr<AudioFile>> getAudioFilesByFolder(const QString& folderId) const;
  std::vector<std::shared_ptr<AudioFile>> getAllAudioFiles() const;
  std::int64_t getMaxSortOrder(const QString& folderId) const;
  void updateAudioFilesOrder(const std::vector<std::shared_ptr<AudioFile>>& files);
  // Marks the file deleted; its local copy goes too when the application
  // owns it and no other live file points at it.
  void deleteAudioFile(const QString& id);
  // Whether an audio file other than `exceptId` that is not deleted points
  // at `path`. Paths are compared as the file system resolves them (links,
  // "..", and on Windows letter case), so two spellings of one file match.
  bool isLocalPathUsedByOther(const QString& path, const QString& exceptId) const;

  // Sentences
  void addSentences(const std::vector<std::shared_ptr<Sentence>>& sentences);
  std::shared_ptr<Sentence> getSentenceById(const QString& id) const;
  // The file's live sentences in id order.
  std::vector<std::shared_ptr<Sentence>> getSentencesByAudio(const QString& audioFileId) const;
  // Their ids alone, no record read.
  std::vector<QString> getSentenceIdsByAudio(const QString& audioFileId) const;
  void deleteSentence(const QString& id);
  std::vector<std::shared_ptr<Sentence>> getDueSentences(const std::optional<QString>& groupId) const;
  void addSentenceToReviewPool(const QString& id, const QString& groupId);
  void removeSentenceFromReviewPool(const QString& id);

  // Words and sentence-word links
  void addWord(const std::shared_ptr<Word>& word);
  std::shared_ptr<Word> getWord(const QString& word) const;
  std::vector<std::shared_ptr<Word>> getAllWords(const std::optional<QString>& groupId = std::nullopt) const;
  void deleteWord(const QString& word);
  void removeWordFromReviewPool(const QString& word);
  void addSentenceWord(const std::shared_ptr<SentenceWord>& link);
  std::vector<std::shared_ptr<SentenceWord>> getByWord(const QString& word) const;

  // Groups, review history, playback states
  void addGroup(const std::shared_ptr<Group>& group);
  // A new review group of that name (trimmed), or nullptr for an empty name.
  std::shared_ptr<Group> createGroup(const QString& name);
  std::shared_ptr<Group> getGroup(const QString& id) const;
  std::vector<std::shared_ptr<Group>> getAllGroups() const;
  void addReviewHistory(const std::shared_ptr<ReviewHistory>& history);
  // Started and not observed: a failed write is logged, not passed on.
  void savePlaybackStateDirect(const std::shared_ptr<PlaybackState>& state);
  std::shared_ptr<PlaybackState> getPlaybackState(const QString& folderId) const;
  std::shared_ptr<PlaybackState> getMostRecentPlaybackState() const;
  void deletePlaybackState(const QString& folderId);

  // Statistics queries (storage_service_stats.cpp).
  // All skip deleted records; where a group id is given, only records of
  // that group count. Days are local calendar days.
  struct MemoryStateDistribution {  // the keys "new", "learning", "young", "mature"
    std::int64_t newCount = 0;
    std::int64_t learning = 0;
    std::int64_t young = 0;
    std::int64_t mature = 0;
    std::int64_t total() const { return newCount + learning + young + mature; }
    bool operator==(const MemoryStateDistribution&) const = default;
  };
  struct DateCount {  // a local date at midnight and its count
    DateTime date;
    std::int64_t count = 0;
    bool operator==(const DateCount&) const = default;
  };
  using DateCounts = std::vector<DateCount>;  // in date order
  struct FolderStats {
    std::int64_t audioCount = 0;
    std::int64_t totalSentences = 0;
    std::int64_t reviewedSentences = 0;
    std::int64_t reviewCount = 0;
    bool operator==(const FolderStats&) const = default;
  };
  struct AudioFileStats {
    std::int64_t sentenceCount = 0;
    std::int64_t reviewedCount = 0;
    std::int64_t reviewCount = 0;
    double masteryRate = 0.0;
    bool operator==(const AudioFileStats&) const = default;
  };
  struct GroupStats {
    std::int64_t words = 0;
    std::int64_t sentences = 0;
    bool operator==(const GroupStats&) const = default;
  };
  std::int64_t getReviewCountByDate(const DateTime& date, const std::optional<QString>& groupId = std::nullopt) const;
  std::int64_t getTodayReviewCount(const std::optional<QString>& groupId = std::nullopt) const;
  std::int64_t getStreak(const std::optional<QString>& groupId = std::nullopt) const;
  std::int64_t getDueCount(const std::optional<QString>& groupId = std::nullopt) const;
  // How many of getAllWords(groupId) are due (ReviewAlgorithm::getDueWords)
  // and how many getDueSentences(groupId) would list, without the lists.
  std::int64_t getDueWordCount(const std::optional<QString>& groupId = std::nullopt) const;
  std::int64_t getDueSentenceCount(const std::optional<QString>& groupId = std::nullopt) const;
  // itemType "word" counts words; any other value counts sentences.
  MemoryStateDistribution getMemoryStateDistribution(const QString& itemType,
                                                     const std::optional<QString>& groupId = std::nullopt) const;
  DateCounts getReviewPrediction(const std::optional<QString>& groupId = std::nullopt) const;
  DateCounts getHeatmapData(int days, const std::optional<QString>& groupId = std::nullopt) const;
  FolderStats getFolderStats(const QString& folderId) const;
  AudioFileStats getAudioFileStats(const QString& audioFileId) const;
  GroupStats getGroupStats(const QString& groupId) const;
  // Newest reviewedAt first.
  std::vector<std::shared_ptr<ReviewHistory>> getReviewHistoryByItem(const QString& itemType,
                                                                     const QString& itemId) const;

  // The boxes themselves, for migrations, sync and statistics. The three
  // the statistics read wait for their reading in the background to end.
  Box& folders() const { return *checked(_folders); }
  Box& audioFiles() const { return *checked(_audioFiles); }
  Box& sentences() const { return *settled(_sentences); }
  Box& words() const { return *settled(_words); }
  Box& sentenceWords() const { return *checked(_sentenceWords); }
  Box& settings() const { return *checked(_settings); }
  Box& reviewHistory() const { return *settled(_reviewHistory); }
  Box& groups() const { return *checked(_groups); }
  Box& playbackStates() const { return *checked(_playbackStates); }
  // Changes of synced records the service has not acknowledged yet.
  PendingChanges& pendingChanges() const { return *_pending; }
  // The dictation scores of this device.
  DictationRecords& dictation() const;
  // Minutes listened per day on this device (see listening_records.h).
  ListeningRecords& listening() const;

  // The figures the first screen shows are read from the boxes on a thread
  // of their own while the window is built (once the boxes are open and
  // migrated). Until that read ends, anything that reaches for the boxes it
  // reads, or for a figure, waits for it.
  void prepareFiguresInBackground();

 private:
  // The statistics index reaches the three boxes it reads without waiting
  // for its own reading in the background.
  friend class StatsIndex;
  StorageService();
  ~StorageService();
  static Box* checked(Box* box);
  Box* settled(Box* box) const;
  StatsIndex& statsIndex() const;
  void _deleteLocalAudioFile(const AudioFile& file);

  Box* _folders = nullptr;
  Box* _audioFiles = nullptr;
  Box* _sentences = nullptr;
  Box* _words = nullptr;
  Box* _sentenceWords = nullptr;
  Box* _settings = nullptr;
  Box* _reviewHistory = nullptr;
  Box* _groups = nullptr;
  Box* _playbackStates = nullptr;
  std::unique_ptr<DictationRecords> _dictation;
  std::unique_ptr<ListeningRecords> _listening;
  std::shared_ptr<AppSettings> _cachedSettings;
  std::shared_ptr<DataProtection> _protection;
  QString _dataDirectory;
  // Follows the boxes' writes; one for the life of the service, since boxes
  // of an earlier init() still tell it of their writes.
  // Shared with the store's before-close call, which must not outlive it.
  std::shared_ptr<StatsIndex> _statsIndex;
  std::unique_ptr<PendingChanges> _pending;
};

}  // namespace sonavi
