#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>

#include "models/record_adapters.h"

namespace sonavi::sync_wire {

using Json = nlohmann::ordered_json;

// The object that carries one record on the wire, keys in their fixed order.
// Times are API time texts; the local path and storage type of an audio file
// and the update time and mark of a review log entry never travel.
Json toWire(const Folder& r);
Json toWire(const AudioFile& r);
Json toWire(const Group& r);
Json toWire(const Sentence& r);
Json toWire(const Word& r);
Json toWire(const SentenceWord& r);
Json toWire(const ReviewHistory& r);

// One received object read in full: its key, its deletion flag, and for a
// record that is not deleted the record it describes (with the defaults for
// keys that may be null or absent already applied). A value of the wrong
// type, or a missing required key, throws JsonTypeError ("is not a subtype").
template <typename T>
struct Pulled {
  QString key;
  bool deleted = false;
  std::shared_ptr<T> record;  // null when deleted
  // A deletion's "updatedAt", when it carries one that reads as a time.
  std::optional<DateTime> deletedAt;
};

Pulled<Folder> folderFromWire(const Json& o);
Pulled<AudioFile> audioFileFromWire(const Json& o);
Pulled<Group> groupFromWire(const Json& o);
Pulled<Sentence> sentenceFromWire(const Json& o);
Pulled<Word> wordFromWire(const Json& o);
Pulled<SentenceWord> sentenceWordFromWire(const Json& o);  // never deleted
// The entry's update time is left at now: a received entry is stored as new.
Pulled<ReviewHistory> reviewHistoryFromWire(const Json& o);

}  // namespace sonavi::sync_wire
