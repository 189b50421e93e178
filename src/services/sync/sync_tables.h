#pragma once

#include <QString>
#include <array>

namespace sonavi {

class Box;
class StorageService;

// The synchronised tables in the order every run handles them: the name on
// the wire and in counts, and the local box that holds the records.
struct SyncTable {
  const char* name;
  const char* box;
};

inline constexpr std::array<SyncTable, 7> kSyncTables{{
    {"folders", "folders"},
    {"audio_files", "audio_files"},
    {"groups", "groups"},
    {"sentences", "sentences"},
    {"words", "words"},
    {"sentence_words", "sentence_words"},
    {"review_histories", "review_history"},
}};

// The row of a table name, or nullptr for a name that is not a sync table.
const SyncTable* syncTable(const QString& table);
// The box of a table name, or nullptr for a name that is not a sync table.
Box* syncBox(StorageService& storage, const QString& table);

}  // namespace sonavi
