#pragma once

#include "models/app_settings.h"
#include "models/audio_file.h"
#include "models/folder.h"
#include "models/group.h"
#include "models/playback_state.h"
#include "models/review_history.h"
#include "models/sentence.h"
#include "models/sentence_word.h"
#include "models/storage_type.h"
#include "models/word.h"

namespace sonavi {

class TypeRegistry;

// Registers the encoders of every record type in their fixed order:
// Folder 0, AudioFile 1, Sentence 2, Word 3, SentenceWord 4, AppSettings 10,
// ReviewHistory 6, StorageType 7, Group 8, PlaybackState 11.
void registerRecordAdapters(TypeRegistry& registry);

// The name of a registered record type ("Folder", ...) for the maintenance tool.
const char* recordTypeName(std::uint8_t typeId);

// The field name stored under a field number of a record type, or null.
const char* recordFieldName(std::uint8_t typeId, int fieldNumber);

}  // namespace sonavi
