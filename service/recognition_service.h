// Recognition tasks: starting one charges the account (1 point per started 6 seconds of audio)
// and records the task; asking for it answers 501 until the recogniser's time has passed, then
// the transcript. A failed recognition gives the points back.
#pragma once

#include <string>

#include "database.h"
#include "object_store.h"
#include "points_ledger.h"
#include "recogniser.h"

namespace sonavi::service {

class RecognitionService {
 public:
  RecognitionService(Database& db, ObjectStore& objects, PointsLedger& ledger, Recogniser& recogniser);

  // {"taskId"}
  Json trigger(const std::string& accountId, const std::string& objectKey);
  // 501 while running; then {"taskId", "status", "sentences", "translations"}.
  Json query(const std::string& accountId, const std::string& taskId);

 private:
  Database& _db;
  ObjectStore& _objects;
  PointsLedger& _ledger;
  Recogniser& _recogniser;
};

// Points for an audio file: the length of a PCM WAV file from the bytes of audio it holds, of an MP3
// file from the frames it holds, of other files from soxi when it can read them, else estimated
// from the size at 128 kbit/s; one point per started 6 seconds, at least one.
int64_t recognitionCost(const std::string& audioPath, int64_t sizeBytes);

}  // namespace sonavi::service
