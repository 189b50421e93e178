#include "startup/migrations.h"

#include <QSet>

#include "services/storage/storage_service.h"
#include "store/box.h"

namespace sonavi {

namespace {
const QString kStorageTypeMarker = QStringLiteral("storageType");
const QString kGroupIsDefaultMarker = QStringLiteral("groupIsDefault");

bool markerSet(const Box& box, const QString& marker) {
  const Value v = box.get(marker);
  return v.isBool() && v.toBool();
}
}  // namespace

void migrateWordIntervalData() {
  auto& storage = StorageService::instance();
  // Words that have at least one review record that is not deleted.
  QSet<QString> reviewed;
  storage.reviewHistory().forEach([&](const BoxKey&, const Value& v) {
    auto h = v.as<ReviewHistory>();
    if (h && !h->isDeleted && h->itemType == QLatin1String("word")) reviewed.insert(h->itemId);
  });
  for (const auto& word : storage.getAllWords()) {
    if (word->interval == 1 && !reviewed.contains(word->word)) {
      word->interval = 0;
      word->updatedAt = AppDateUtils::now();
      word->save();
    }
  }
}

void migrateAudioFileStorageType(Box& appMigration) {
  if (markerSet(appMigration, kStorageTypeMarker)) return;
  for (const auto& file : StorageService::instance().audioFiles().objects<AudioFile>()) {
    if (file->objectKey && !file->objectKey->isEmpty() && file->filePath.isEmpty()) {
      file->storageType = StorageType::pending;
      file->updatedAt = AppDateUtils::now();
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
  migrateWordIntervalData();
  migrateAudioFileStorageType(appMigration);
  migrateGroupIsDefault(appMigration);
  ensureDefaultGroup();
}

}  // namespace sonavi
