/*
 * Charges for a recognition when it is triggered, but runs the recogniser only inside the first
 * query that comes after the ready time; no background work exists. The row in asr_tasks carries a
 * task from 'running' to 'done' or 'failed', and its result column lets later queries skip the
 * recogniser. Points and task row change in one transaction, so a charge never stands without its
 * task, nor a refund without the failed status.
 */
#include "recognition_service.h"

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

// Tries the most exact source of the length first and falls back to the size, where 16000 bytes
// count as one second. A file of 200000 bytes that nothing can measure gives 12.5 seconds, 12.5 /
// 6 = 2.08, and so 3 points.
int64_t recognitionCost(const std::string& audioPath, int64_t sizeBytes) {
  double seconds = static_cast<double>(sizeBytes) / 16000.0;
  if (const auto wav = wavSeconds(audioPath)) {
    seconds = *wav;
  } else if (const auto mp3 = mp3Seconds(audioPath)) {
    seconds = *mp3;
  } else {
    const ProcessResult soxi = runProcess({"soxi", "-D", audioPath});
    if (soxi.started && soxi.exitCode == 0) {
      char* end = nullptr;
      const double measured = std::strtod(soxi.out.c_str(), &end);
      // Text that is no number leaves end at the start; zero, negative, infinite and NaN lengths
      // are refused too, and the estimate stands.
      if (end != soxi.out.c_str() && measured > 0 && std::isfinite(measured)) seconds = measured;
    }
  }
  return std::max<int64_t>(1, static_cast<int64_t>(std::ceil(seconds / 6.0)));
}

RecognitionService::RecognitionService(Database& db, ObjectStore& objects, PointsLedger& ledger,
                                       Recogniser& recogniser)
    : _db(db), _objects(objects), _ledger(ledger), _recogniser(recogniser) {
  Database::Transaction tx(_db);
  _db.exec(
      "CREATE TABLE IF NOT EXISTS asr_tasks (task_id TEXT PRIMARY KEY, account_id TEXT NOT NULL,"
      " object_key TEXT NOT NULL, cost INTEGER NOT NULL, created_at INTEGER NOT NULL, ready_at INTEGER NOT NULL,"
      " status TEXT NOT NULL, result TEXT)");
  tx.commit();
}

Json RecognitionService::trigger(const std::string& accountId, const std::string& objectKey) {
  const StoredObject object = _objects.get(accountId, objectKey);
  // The name becomes part of the points note; one kept by an older version may not be UTF-8.
  if (!isValidUtf8(object.fileName)) throw ApiError::invalidFileName();
  // Measuring may start a process, so the cost and the delay are worked out before the transaction
  // opens.
  const int64_t cost = recognitionCost(object.path, object.size);
  const int64_t delay = _recogniser.processingMs(object.path);
  const std::string taskId = "task_" + randomHex(16);
  Database::Transaction tx(_db);
  // The ledger joins this transaction. When the balance is too small it throws, and the insert
  // below is not reached.
  _ledger.apply(accountId, -cost, TransType::asr, "音频识别：" + object.fileName);
  const int64_t now = nowMs();
  _db.prepare("INSERT INTO asr_tasks (task_id, account_id, object_key, cost, created_at, ready_at, status)"
              " VALUES (?, ?, ?, ?, ?, ?, 'running')")
      .bind(1, taskId)
      .bind(2, accountId)
      .bind(3, objectKey)
      .bind(4, cost)
      .bind(5, now)
      .bind(6, now + delay)
      .run();
  tx.commit();
  Json out;
  out["taskId"] = taskId;
  return out;
}

Json RecognitionService::query(const std::string& accountId, const std::string& taskId) {
  std::string objectKey, status;
  std::optional<std::string> result;
  int64_t readyAt = 0, cost = 0;
  {
    Database::Transaction tx(_db);
    auto st = _db.prepare("SELECT object_key, status, result, ready_at, cost FROM asr_tasks WHERE task_id = ?"
                          " AND account_id = ?");
    st.bind(1, taskId).bind(2, accountId);
    if (!st.step()) throw ApiError(404, "TASK_NOT_FOUND", "识别任务不存在", "no such task");
    objectKey = st.text(0);
    status = st.text(1);
    result = st.optionalText(2);
    readyAt = st.integer(3);
    cost = st.integer(4);
  }
  if (status == "failed") throw ApiError(500, "ASR_FAILED", "音频识别失败，点数已退回", "the recognition failed");
  if (nowMs() < readyAt) throw ApiError(501, "TASK_RUNNING", "识别进行中", "the task is still running");
  if (!result) {
    // A standard exception while fetching the object counts as a failed recognition as well, and
    // leads to the refund.
    try {
      const StoredObject object = _objects.get(accountId, objectKey);
      const Transcript transcript = _recogniser.recognise(object.path);
      Json stored;
      stored["sentences"] = transcript.sentences;
      stored["translations"] = transcript.translations;
      result = stored.dump();
    } catch (const std::exception& e) {
      std::cerr << "[Recognition] task " << escapedForLog(taskId) << " failed: " << escapedForLog(e.what())
                << std::endl;
      Database::Transaction tx(_db);
      _db.prepare("UPDATE asr_tasks SET status = 'failed' WHERE task_id = ? AND status = 'running'").bind(1, taskId).run();
      // Two queries may fail on the same task at once. Only the one whose update moved the row
      // away from 'running' sees a change, so the points go back once. The amount is the cost
      // stored at the trigger, not a new measurement.
      if (_db.changes() > 0) _ledger.apply(accountId, cost, TransType::asrRefund, "音频识别失败退款");
      tx.commit();
      throw ApiError(500, "ASR_FAILED", "音频识别失败，点数已退回", "the recognition failed");
    }
    Database::Transaction tx(_db);
    // When two queries recognised the same task side by side, COALESCE keeps the transcript stored
    // first.
    _db.prepare("UPDATE asr_tasks SET status = 'done', result = COALESCE(result, ?) WHERE task_id = ?")
        .bind(1, *result)
        .bind(2, taskId)
        .run();
    tx.commit();
  }
  const Json stored = Json::parse(*result);
  Json out;
  out["taskId"] = taskId;
  out["status"] = "done";
  out["sentences"] = stored["sentences"];
  out["translations"] = stored["translations"];
  return out;
}

}  // namespace sonavi::service
