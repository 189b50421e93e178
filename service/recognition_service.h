// Recognition tasks: starting one charges the account (1 point per started 6 seconds of audio)
// and records the task; worker threads take the recorded tasks in order, a few at a time, and
// recognise them. Asking for a task answers 501 until its transcript is there and the
// recogniser's least time has passed, then the transcript. A failed recognition gives the points
// back.
//
// Tasks live in the database, so they outlast the process: a task that a stop interrupted waits
// again and starts over at the next start; one that was under way when the process ended without
// stopping (a crash) starts over too, but only once: the second time it ends as failed and is
// refunded, so that audio which brings the service down cannot do so forever.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "database.h"
#include "object_store.h"
#include "points_ledger.h"
#include "recogniser.h"

namespace sonavi::service {

class RecognitionService {
 public:
  // Starts workers threads; each recognises one task at a time.
  RecognitionService(Database& db, ObjectStore& objects, PointsLedger& ledger, Recogniser& recogniser,
                     int workers = 1);
  // Stops the workers; a recognition under way is given up and its task waits for the next start.
  ~RecognitionService();
  RecognitionService(const RecognitionService&) = delete;
  RecognitionService& operator=(const RecognitionService&) = delete;

  // {"taskId"}
  Json trigger(const std::string& accountId, const std::string& objectKey);
  // 501 while waiting or running (the message tells how far it is); then {"taskId", "status",
  // "sentences", "translations"}.
  Json query(const std::string& accountId, const std::string& taskId);

 private:
  void _work();
  void _recover();
  void _fail(const std::string& taskId, const std::string& accountId, int64_t cost);

  Database& _db;
  ObjectStore& _objects;
  PointsLedger& _ledger;
  Recogniser& _recogniser;
  std::mutex _mutex;
  std::condition_variable _wake;
  bool _stopping = false;
  std::vector<std::thread> _workers;
};

// Seconds of audio in a file: of a PCM WAV file from the bytes of audio it holds, of an MP3 file
// from the frames it holds, of other files from soxi when it can read them, else estimated from
// the size at 128 kbit/s. A task costs one point per started 6 seconds of it, at least one.
double audioSeconds(const std::string& audioPath, int64_t sizeBytes);

}  // namespace sonavi::service
