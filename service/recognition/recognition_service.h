// Recognition tasks: starting one charges the account (1 point per started 6 seconds of audio)
// and records the task; worker threads take the recorded tasks, a few at a time, and recognise
// them. A free worker takes the oldest waiting task of the account with the fewest tasks running
// (on every service of the database), and one account holds at most all but one of a service's
// workers, so a short task never waits behind another account's long ones for a free worker. Asking for a task answers 501 until its transcript is there and the
// recogniser's least time has passed, then the transcript. A failed recognition gives the points
// back.
//
// Tasks live in the database, so they outlast the process and are shared by every service on it:
// a task that a stop interrupted waits again and starts over; a worker holds a running task on a
// lease it renews while it works, so a task whose lease ran out (its service ended without
// stopping, a crash) is taken back by whichever service sees it first and starts over, but only
// once: the second time it ends as failed and is refunded, so that audio which brings the
// service down cannot do so forever. A task another live service is recognising stays its own.
#pragma once

#include <condition_variable>
#include <mutex>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "db/database.h"
#include "objects/object_store.h"
#include "points/points_ledger.h"
#include "recognition/recogniser.h"

namespace sonavi::service {

class RecognitionService {
 public:
  // Starts workers threads; each recognises one task at a time. With more than one, an account
  // holds at most workers - 1 of them.
  RecognitionService(Database& db, ObjectStore& objects, PointsLedger& ledger, Recogniser& recogniser,
                     int workers = 1, int64_t leaseMs = 60'000);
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
  // Takes one queued task and recognises it, or waits a little when none is queued; false when
  // the service is stopping. Throws when the database fails.
  bool _workOnce();
  // Renews the leases of the tasks this service holds and takes back those whose lease ran out.
  void _keepLeases();
  void _recover();
  void _hold(const std::string& taskId, const std::string& accountId);
  void _release(const std::string& taskId);
  void _fail(const std::string& taskId, const std::string& accountId, int64_t cost);

  Database& _db;
  ObjectStore& _objects;
  PointsLedger& _ledger;
  Recogniser& _recogniser;
  std::mutex _mutex;
  std::condition_variable _wake;       // workers: a task came, or the service stops
  std::condition_variable _leaseWake;  // the lease keeper: the service stops
  bool _stopping = false;
  const int64_t _leaseMs;
  const int _accountShare;  // the most workers of this service one account's tasks hold
  std::map<std::string, std::string> _held;  // the running tasks this service's workers have, and their accounts
  std::vector<std::thread> _workers;
  std::thread _leases;
};

// Seconds of audio in a file: of a PCM WAV file from the bytes of audio it holds, of an MP3 file
// from the frames it holds, of any other format from the packets of its audio stream (FFmpeg),
// else, when no audio is found, estimated from the size at 128 kbit/s. A task costs one point per
// started 6 seconds of it, at least one.
double audioSeconds(const std::string& audioPath, int64_t sizeBytes);

}  // namespace sonavi::service
