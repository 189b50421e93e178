#include "models/record_adapters.h"

#include "store/type_registry.h"

namespace sonavi {

void registerRecordAdapters(TypeRegistry& registry) {
  registry.registerAdapter(std::make_shared<FolderAdapter>());
  registry.registerAdapter(std::make_shared<AudioFileAdapter>());
  registry.registerAdapter(std::make_shared<SentenceAdapter>());
  registry.registerAdapter(std::make_shared<WordAdapter>());
  registry.registerAdapter(std::make_shared<SentenceWordAdapter>());
  registry.registerAdapter(std::make_shared<AppSettingsAdapter>());
  registry.registerAdapter(std::make_shared<ReviewHistoryAdapter>());
  registry.registerAdapter(std::make_shared<StorageTypeAdapter>());
  registry.registerAdapter(std::make_shared<GroupAdapter>());
  registry.registerAdapter(std::make_shared<PlaybackStateAdapter>());
}

const char* recordTypeName(std::uint8_t typeId) {
  switch (typeId) {
    case Folder::kTypeId: return Folder::kTypeName;
    case AudioFile::kTypeId: return AudioFile::kTypeName;
    case Sentence::kTypeId: return Sentence::kTypeName;
    case Word::kTypeId: return Word::kTypeName;
    case SentenceWord::kTypeId: return SentenceWord::kTypeName;
    case ReviewHistory::kTypeId: return ReviewHistory::kTypeName;
    case StorageTypeAdapter::kTypeId: return "StorageType";
    case Group::kTypeId: return Group::kTypeName;
    case AppSettings::kTypeId: return AppSettings::kTypeName;
    case PlaybackState::kTypeId: return PlaybackState::kTypeName;
    default: return "Unknown";
  }
}

const char* recordFieldName(std::uint8_t typeId, int n) {
  static const char* folder[] = {"id", "name", "createdAt", "sortOrder", "updatedAt", "isDeleted"};
  static const char* audioFile[] = {"id", "folderId", "filePath", "fileName", "duration", "createdAt",
                                    "isProcessed", "storageType", "updatedAt", "isDeleted", "objectKey", "sortOrder"};
  static const char* sentence[] = {"id", "audioFileId", "startTime", "endTime", "englishText", "chineseText",
                                   "inReviewPool", "interval", "easeFactor", "nextReview", "updatedAt", "isDeleted",
                                   "groupId"};
  static const char* word[] = {"word", "meaning", "nextReview", "interval", "easeFactor", "updatedAt", "isDeleted",
                               "groupId"};
  static const char* sentenceWord[] = {"sentenceId", "word", "addedAt"};
  static const char* history[] = {"id", "itemType", "itemId", "rating", "reviewedAt", "intervalBefore",
                                  "intervalAfter", "easeFactorBefore", "easeFactorAfter", "updatedAt", "isDeleted",
                                  "groupId"};
  static const char* group[] = {"id", "name", "createdAt", "updatedAt", "isDeleted", "isDefault"};
  static const char* settings[] = {nullptr, nullptr, nullptr, "minSentenceDuration", "skipNonConversation", nullptr,
                                   nullptr, nullptr, "playMode", nullptr, nullptr, "token", "userId", "deviceId",
                                   "lastSyncAtByTable", "currentGroupId", "reservedFlag", "userEmail",
                                   "userCreatedAt", "syncDataVersion", "folderLoopModes"};
  static const char* playback[] = {"folderId", "audioFileId", "fileName", "position", "duration", "updatedAt"};
  auto pick = [n](const auto& table) -> const char* {
    const int size = static_cast<int>(sizeof(table) / sizeof(table[0]));
    return n >= 0 && n < size ? table[n] : nullptr;
  };
  switch (typeId) {
    case Folder::kTypeId: return pick(folder);
    case AudioFile::kTypeId: return pick(audioFile);
    case Sentence::kTypeId: return pick(sentence);
    case Word::kTypeId: return pick(word);
    case SentenceWord::kTypeId: return pick(sentenceWord);
    case ReviewHistory::kTypeId: return pick(history);
    case Group::kTypeId: return pick(group);
    case AppSettings::kTypeId: return pick(settings);
    case PlaybackState::kTypeId: return pick(playback);
    default: return nullptr;
  }
}

}  // namespace sonavi
