#include "startup/migrations.h"

#include <QSet>

#include "services/storage/storage_service.h"
#include "services/sync/sync_service.h"
#include "store/box.h"

namespace sonavi {

namespace {
const QString kStorageTypeMarker = QStringLiteral("storageType");
const QString kGroupIsDefaultMarker = QStringLiteral("groupIsDefault");
const QString kWordIntervalMarker = QStringLiteral("wordInterval");

bool markerSet(const Box& box, const QString& marker) {
  const Value v = box.get(marker);
  return v.isBool() && v.toBool();
}
}  // namespace

namespace {

// Words of interval 1 without a live review log entry go back to 0.
void resetUnreviewedWordIntervals() {
  auto& storage = StorageService::instance();
  // Only words with interval 1 can change; the log is read only for them,
  // and only until each has shown a review that is not deleted.
  // Found by reading three fields of each word: this runs at every start.
  QSet<QString> candidates;
  static const std::uint64_t kWordFields = fieldsNamed<Word>({"isDeleted", "interval", "word"});
  storage.words().forEachPartly<Word>(kWordFields, [&](const EntryKey&, const Word& w) {
    if (!w.isDeleted && w.interval == 1) candidates.insert(w.word);
  });
  if (candidates.isEmpty()) return;
  const QString wordType = QStringLiteral("word");
  Box& log = storage.reviewHistory();
  auto livesFor = [&](const ReviewHistory& h) { return !h.isDeleted && h.itemType == wordType; };
  // The review screen keys a word's log entry "wh_" + time + "_" + word.
  // Entries under such keys are read first; a word with a live one is
  // settled without reading the rest of the log.
  static const std::uint64_t kFields = fieldsNamed<ReviewHistory>({"isDeleted", "itemType", "itemId"});
  log.forEachPartlyStartingWith<ReviewHistory>(QStringLiteral("wh_"), kFields, [&](const EntryKey&, const ReviewHistory& h) {
    if (!candidates.isEmpty() && livesFor(h)) candidates.remove(h.itemId);
  });
  // Whatever their keys, only the whole log shows that a word has no entry.
  if (!candidates.isEmpty()) {
    log.forEachPartly<ReviewHistory>(kFields, [&](const EntryKey&, const ReviewHistory& h) {
      if (!candidates.isEmpty() && livesFor(h)) candidates.remove(h.itemId);
    });
  }
  if (candidates.isEmpty()) return;
  // In key order, as the words are listed.
  for (const auto& word : storage.getAllWords()) {
    if (!candidates.contains(word->word)) continue;
    word->interval = 0;
    word->updatedAt = AppDateUtils::changeTime(word->updatedAt);
    word->save();
  }
}

}  // namespace

// Once per data folder, and only on data that has not synced yet. A start
// must change nothing that other devices receive: in synced data a word with
// interval 1 and no log entry is a normal state (pulled before its entry, or
// its entry still on the way), and a reset stamped as this machine's newest
// change would undo that rating everywhere.
void migrateWordIntervalData(Box& appMigration) {
  if (markerSet(appMigration, kWordIntervalMarker)) return;
  if (StorageService::instance().getSettings()->syncDataVersion < SyncService::kDataVersion) resetUnreviewedWordIntervals();
  appMigration.put(kWordIntervalMarker, Value(true));
}

void migrateAudioFileStorageType(Box& appMigration) {
  if (markerSet(appMigration, kStorageTypeMarker)) return;
  for (const auto& file : StorageService::instance().audioFiles().objects<AudioFile>()) {
    if (file->objectKey && !file->objectKey->isEmpty() && file->filePath.isEmpty()) {
      file->storageType = StorageType::pending;
      file->updatedAt = AppDateUtils::changeTime(file->updatedAt);
      file->save();
    }
  }
  appMigration.put(kStorageTypeMarker, Value(true));
}

void migrateGroupIsDefault(Box& appMigration) {
  if (markerSet(appMigration, kGroupIsDefaultMarker)) return;
  for (const auto& group : StorageService::instance().groups().objects<Group>()) {
    if (group->id == Group::kDefaultId) {
      group->isDefault = true;
      group->save();
    }
  }
  appMigration.put(kGroupIsDefaultMarker, Value(true));
}

void ensureDefaultGroup() {
  auto& groups = StorageService::instance().groups();
  if (!groups.containsKey(Group::kDefaultId)) groups.put(Group::kDefaultId, Value(Group::defaultGroup()));
}

void runMigrations(Box& appMigration) {
  migrateWordIntervalData(appMigration);
  migrateAudioFileStorageType(appMigration);
  migrateGroupIsDefault(appMigration);
  ensureDefaultGroup();
}

}  // namespace sonavi
