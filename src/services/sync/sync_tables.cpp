/*
 * Looks up a sync table's row or its local box by exact, case-sensitive name.
 */
#include "services/sync/sync_tables.h"

#include "services/storage/storage_service.h"

namespace sonavi {

const SyncTable* syncTable(const QString& table) {
  for (const SyncTable& t : kSyncTables) {
    if (table == QLatin1String(t.name)) return &t;
  }
  return nullptr;
}

// Must have a branch for each name in kSyncTables: the pull loop flushes the box of every row
// without checking for nullptr.
Box* syncBox(StorageService& storage, const QString& table) {
  if (table == QLatin1String("folders")) return &storage.folders();
  if (table == QLatin1String("audio_files")) return &storage.audioFiles();
  if (table == QLatin1String("groups")) return &storage.groups();
  if (table == QLatin1String("sentences")) return &storage.sentences();
  if (table == QLatin1String("words")) return &storage.words();
  if (table == QLatin1String("sentence_words")) return &storage.sentenceWords();
  if (table == QLatin1String("review_histories")) return &storage.reviewHistory();
  return nullptr;
}

}  // namespace sonavi
