/*
 * Charges accounts for recognitions and carries each task through the asr_tasks table, where
 * trigger, the workers and query hand work to one another. trigger takes the points and writes a
 * queued row; _work marks it running, recognises the audio and ends it as done or failed; query
 * turns the row's status into an answer. _mutex guards only _stopping and the wait on _wake, while
 * the state of a task changes in database transactions. Points go back through _fail alone, so a
 * path that gives a task up for good has to end there.
 */
#include "recognition_service.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include "api_error.h"
#include "crypto.h"
#include "log_text.h"
#include "mp3_duration.h"
#include "process_runner.h"
#include "time_text.h"
#include "utf8_text.h"
#include "wav_duration.h"

namespace sonavi::service {

double audioSeconds(const std::string& audioPath, int64_t sizeBytes) {
  // The estimate is set first and stays when nothing better answers: 480000 bytes at 16000 bytes a
  // second count as 30 s.
  double seconds = static_cast<double>(sizeBytes) / 16000.0;
  if (const auto wav = wavSeconds(audioPath)) {
    seconds = *wav;
  } else if (const auto mp3 = mp3Seconds(audioPath)) {
    seconds = *mp3;
  } else {
    const ProcessResult soxi = runProcess({"soxi", "-D", audioPath});
    if (soxi.started && soxi.exitCode == 0) {
      // strtod leaves end at the start when the output holds no number. That, zero, a negative,
      // infinity or NaN (which fails the > 0 test) leaves the estimate in place, since the price
      // is worked out from this value.
      char* end = nullptr;
      const double measured = std::strtod(soxi.out.c_str(), &end);
      if (end != soxi.out.c_str() && measured > 0 && std::isfinite(measured)) seconds = measured;
    }
  }
  return seconds;
}

namespace {

// A task that was under way when the process ended this many times is not tried again.
constexpr int64_t kMostAttempts = 2;

// Thrown by query for a failed task. Its text says the points are back, which holds because _fail
// sets the status and refunds in one transaction.
ApiError recognitionFailed() {
  return ApiError(500, "ASR_FAILED", "音频识别失败，点数已退回", "the recognition failed");
}

// Rounds to the nearest second: 1499 ms gives "1 s", 1500 ms gives "2 s".
std::string secondsText(int64_t ms) { return std::to_string((ms + 500) / 1000) + " s"; }

}  // namespace

RecognitionService::RecognitionService(Database& db, ObjectStore& objects, PointsLedger& ledger,
                                       Recogniser& recogniser, int workers)
    : _db(db), _objects(objects), _ledger(ledger), _recogniser(recogniser) {
  {
    Database::Transaction tx(_db);
    // status: queued (waits for a worker), running (a worker has it), done, failed.
    _db.exec(
        "CREATE TABLE IF NOT EXISTS asr_tasks (task_id TEXT PRIMARY KEY, account_id TEXT NOT NULL,"
        " object_key TEXT NOT NULL, cost INTEGER NOT NULL, created_at INTEGER NOT NULL, ready_at INTEGER NOT NULL,"
        " status TEXT NOT NULL, result TEXT)");
    // Added when recognition moved to workers; a database of the version before gets them here.
    bool hasAttempts = false;
    {
      auto columns = _db.prepare("SELECT name FROM pragma_table_info('asr_tasks')");
      while (columns.step()) hasAttempts = hasAttempts || columns.text(0) == "attempts";
    }
    // attempts stands for all three columns, as they are added in the same transaction. A table
    // just created above lacks them too and gets them here.
    if (!hasAttempts) {
      _db.exec("ALTER TABLE asr_tasks ADD COLUMN audio_ms INTEGER NOT NULL DEFAULT 0");
      _db.exec("ALTER TABLE asr_tasks ADD COLUMN progress_ms INTEGER NOT NULL DEFAULT 0");
      _db.exec("ALTER TABLE asr_tasks ADD COLUMN attempts INTEGER NOT NULL DEFAULT 0");
    }
    _db.exec("CREATE INDEX IF NOT EXISTS asr_tasks_waiting ON asr_tasks (status, created_at)");
    tx.commit();
  }
  // Must run before the first worker starts: it treats each running row as left over from an
  // earlier process and would put a task back that a worker had just taken.
  _recover();
  for (int i = 0; i < std::max(1, workers); ++i) _workers.emplace_back([this] { _work(); });
}

RecognitionService::~RecognitionService() {
  {
    // Set under the mutex, so a worker that has just found _stopping false is already waiting, and
    // hears the notify, before the flag can change. The joins then last until recognitions under
    // way have returned or given up.
    std::lock_guard lock(_mutex);
    _stopping = true;
  }
  _wake.notify_all();
  for (auto& worker : _workers) worker.join();
}

void RecognitionService::_recover() {
  struct Interrupted {
    std::string taskId, accountId;
    int64_t cost;
  };
  std::vector<Interrupted> exhausted;
  Database::Transaction tx(_db);
  {
    // attempts is raised when a task is taken, so after one crash it is 1 and the task is queued
    // again; after a second it is 2 and the task is picked here. This has to come before the
    // update below, which would queue these rows as well.
    auto st = _db.prepare("SELECT task_id, account_id, cost FROM asr_tasks WHERE status = 'running' AND attempts >= ?");
    st.bind(1, kMostAttempts);
    while (st.step()) exhausted.push_back({st.text(0), st.text(1), st.integer(2)});
  }
  for (const auto& task : exhausted) {
    std::cerr << "[Recognition] task " << escapedForLog(task.taskId)
              << " was under way when the service ended, again: it fails and its points go back" << std::endl;
    _fail(task.taskId, task.accountId, task.cost);
  }
  _db.prepare("UPDATE asr_tasks SET status = 'queued', progress_ms = 0 WHERE status = 'running'").run();
  const int requeued = _db.changes();
  tx.commit();
  if (requeued > 0)
    std::cerr << "[Recognition] " << requeued << " task(s) under way when the service ended start over" << std::endl;
}

void RecognitionService::_fail(const std::string& taskId, const std::string& accountId, int64_t cost) {
  Database::Transaction tx(_db);
  // The status condition makes the refund happen once: a task already failed or done changes no
  // row, and the ledger is left alone.
  _db.prepare("UPDATE asr_tasks SET status = 'failed' WHERE task_id = ? AND status IN ('queued', 'running')")
      .bind(1, taskId)
      .run();
  if (_db.changes() > 0) _ledger.apply(accountId, cost, TransType::asrRefund, "音频识别失败退款");
  tx.commit();
}

void RecognitionService::_work() {
  for (;;) {
    std::string taskId, accountId, objectKey;
    int64_t cost = 0;
    {
      // Finding the task and marking it running share a transaction; apart, another worker could
      // pick the same row in between. Tasks created in the same millisecond go in the order of
      // their rows.
      Database::Transaction tx(_db);
      auto st = _db.prepare("SELECT task_id, account_id, object_key, cost FROM asr_tasks WHERE status = 'queued'"
                            " ORDER BY created_at, rowid LIMIT 1");
      if (st.step()) {
        taskId = st.text(0);
        accountId = st.text(1);
        objectKey = st.text(2);
        cost = st.integer(3);
      }
      if (!taskId.empty()) {
        _db.prepare("UPDATE asr_tasks SET status = 'running', attempts = attempts + 1 WHERE task_id = ?")
            .bind(1, taskId)
            .run();
        tx.commit();
      }
    }
    // Real ids start with "task_", so an empty one means nothing was queued. The transaction is
    // closed by now and is not held while waiting.
    if (taskId.empty()) {
      std::unique_lock lock(_mutex);
      if (_stopping) return;
      // Woken by a trigger; the time-out only guards against a wake that came between the look and the wait.
      _wake.wait_for(lock, std::chrono::seconds(1));
      if (_stopping) return;
      continue;
    }

    RecognitionControl control;
    control.stopping = [this] {
      std::lock_guard lock(_mutex);
      return _stopping;
    };
    // Committed at each call, so query can tell how far a running task is. taskId is captured by
    // reference and lives as long as this turn of the loop, as control does.
    control.progress = [this, &taskId](int64_t recognisedMs) {
      Database::Transaction tx(_db);
      _db.prepare("UPDATE asr_tasks SET progress_ms = ? WHERE task_id = ?").bind(1, recognisedMs).bind(2, taskId).run();
      tx.commit();
    };
    const auto started = std::chrono::steady_clock::now();
    try {
      // Any std::exception from here on, be it from fetching the object, recognising or storing
      // the answer, ends in _fail below and refunds the task.
      const StoredObject object = _objects.get(accountId, objectKey);
      const Transcript transcript = _recogniser.recognise(object.path, control);
      Json stored;
      stored["sentences"] = transcript.sentences;
      stored["translations"] = transcript.translations;
      Database::Transaction tx(_db);
      // Status and result change in one statement, so a row this worker marks done has its
      // transcript.
      _db.prepare("UPDATE asr_tasks SET status = 'done', result = ? WHERE task_id = ? AND status = 'running'")
          .bind(1, stored.dump())
          .bind(2, taskId)
          .run();
      tx.commit();
      const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
      std::cerr << "[Recognition] task " << escapedForLog(taskId) << ": " << transcript.sentences.size()
                << " sentences in " << took.count() << " ms" << std::endl;
    } catch (const RecognitionStopped&) {
      // Not an attempt that failed: the task waits for the next start.
      Database::Transaction tx(_db);
      // Takes back the 1 added when the task was taken, so that service stops do not use up
      // kMostAttempts; only crashes count.
      _db.prepare("UPDATE asr_tasks SET status = 'queued', progress_ms = 0, attempts = attempts - 1"
                  " WHERE task_id = ? AND status = 'running'")
          .bind(1, taskId)
          .run();
      tx.commit();
      return;
    } catch (const std::exception& e) {
      std::cerr << "[Recognition] task " << escapedForLog(taskId) << " failed: " << escapedForLog(e.what())
                << std::endl;
      _fail(taskId, accountId, cost);
    }
  }
}

Json RecognitionService::trigger(const std::string& accountId, const std::string& objectKey) {
  const StoredObject object = _objects.get(accountId, objectKey);
  // The name becomes part of the points note; one kept by an older version may not be UTF-8.
  if (!isValidUtf8(object.fileName)) throw ApiError::invalidFileName();
  // Measured before the transaction opens, because it may run soxi. With the price below, 6.0 s
  // cost 1 point, 6.1 s cost 2 and 0 s still cost 1.
  const double seconds = audioSeconds(object.path, object.size);
  // One point per started 6 seconds, at least one.
  const int64_t cost = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(seconds / 6.0)));
  const int64_t delay = _recogniser.processingMs(object.path);
  const std::string taskId = "task_" + randomHex(16);
  {
    // The charge and the task are committed together, so neither exists without the other. When
    // the ledger throws, the insert is not reached.
    Database::Transaction tx(_db);
    _ledger.apply(accountId, -cost, TransType::asr, "音频识别：" + object.fileName);
    const int64_t now = nowMs();
    _db.prepare("INSERT INTO asr_tasks (task_id, account_id, object_key, cost, created_at, ready_at, status, audio_ms)"
                " VALUES (?, ?, ?, ?, ?, ?, 'queued', ?)")
        .bind(1, taskId)
        .bind(2, accountId)
        .bind(3, objectKey)
        .bind(4, cost)
        .bind(5, now)
        .bind(6, now + delay)
        .bind(7, static_cast<int64_t>(std::llround(seconds * 1000)))
        .run();
    tx.commit();
  }
  // Only after the commit, so that the woken worker can see the new row.
  _wake.notify_one();
  Json out;
  out["taskId"] = taskId;
  return out;
}

Json RecognitionService::query(const std::string& accountId, const std::string& taskId) {
  std::string status;
  std::optional<std::string> result;
  int64_t readyAt = 0, audioMs = 0, progressMs = 0, ahead = 0;
  {
    Database::Transaction tx(_db);
    // Asking with the account as well gives another account's task the same 404 as an id that does
    // not exist.
    auto st = _db.prepare("SELECT status, result, ready_at, audio_ms, progress_ms, created_at FROM asr_tasks"
                          " WHERE task_id = ? AND account_id = ?");
    st.bind(1, taskId).bind(2, accountId);
    if (!st.step()) throw ApiError(404, "TASK_NOT_FOUND", "识别任务不存在", "no such task");
    status = st.text(0);
    result = st.optionalText(1);
    readyAt = st.integer(2);
    audioMs = st.integer(3);
    progressMs = st.integer(4);
    if (status == "queued") {
      // Counts strictly earlier queued tasks; running ones and those of the same millisecond are
      // left out.
      auto before = _db.prepare("SELECT COUNT(*) FROM asr_tasks WHERE status = 'queued' AND created_at < ?");
      before.bind(1, st.integer(5));
      if (before.step()) ahead = before.integer(0);
    }
  }
  if (status == "failed") throw recognitionFailed();
  // The answer while a task runs stays the 501 the client waits on; how far it is goes into the
  // developer text, which clients log.
  if (status == "queued")
    throw ApiError(501, "TASK_RUNNING", "识别进行中",
                   "the task is waiting for a recogniser (" + std::to_string(ahead) + " waiting before it)");
  if (status == "running")
    throw ApiError(501, "TASK_RUNNING", "识别进行中",
                   "the task is running: " + secondsText(progressMs) + " of " + secondsText(audioMs) +
                       " recognised");
  // A done task is held back until ready_at, the least time trigger took from the recogniser. With
  // a delay of 3000 ms, one finished after 200 ms still answers 501 for another 2800 ms.
  if (nowMs() < readyAt || !result) throw ApiError(501, "TASK_RUNNING", "识别进行中", "the task is still running");
  const Json stored = Json::parse(*result);
  Json out;
  out["taskId"] = taskId;
  out["status"] = "done";
  out["sentences"] = stored["sentences"];
  out["translations"] = stored["translations"];
  return out;
}

}  // namespace sonavi::service
