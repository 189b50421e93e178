/*
 * Brings picked files into a folder one after another. A file passes a check that it exists and
 * has bytes, a chunked copy on a worker thread, a duration probe that turns away what cannot be
 * played, and the record callback. A stage that fails adds one line to the failures and the loop
 * goes on; a raised cancel flag ends the loop and keeps what was imported so far. Data goes to a
 * .part file first, so a half-written copy does not carry the final name.
 */
#include "screens/library/audio_import_job.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <exception>
#include <qcoro/qcorothread.h>
#include <stdexcept>

#include "services/audio/audio_duration_probe.h"
#include "services/audio/audio_import.h"
#include "utils/date_utils.h"

namespace sonavi {

namespace {

// The cancel flag is tested and progress reported once per chunk, so this size sets how soon a
// cancel is noticed and how much is held in memory.
constexpr qint64 kChunkBytes = 1 << 20;

// A fresh "{t}_{name}" path in `targetFolder`; never one that exists.
QString freshCopyPath(const QString& targetFolder, const QString& name) {
  std::int64_t t = AppDateUtils::now().millis();
  QString target = importCopyPath(targetFolder, t, name);
  // The .part name counts as taken too, since copyInChunks refuses to open an existing one. With
  // times 1000 and 1001 in use, the copy gets 1002.
  while (QFileInfo::exists(target) || QFileInfo::exists(target + QStringLiteral(".part"))) {
    target = importCopyPath(targetFolder, ++t, name);
  }
  return target;
}

// What the worker thread reports back.
struct CopyResult {
  QString error;  // empty: copied
  bool cancelled = false;
};

CopyResult copyInChunks(const QString& source, const QString& part, const std::atomic<bool>& cancel,
                        const std::function<void(qint64, qint64)>& report) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) return {QStringLiteral("无法读取文件: ") + in.errorString()};
  QFile out(part);
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return {QStringLiteral("无法写入副本: ") + out.errorString()};
  const qint64 total = in.size();
  qint64 done = 0;
  while (!in.atEnd()) {
    if (cancel.load()) return {QString(), true};
    const QByteArray chunk = in.read(kChunkBytes);
    if (chunk.isEmpty() && in.error() != QFileDevice::NoError) return {QStringLiteral("读取失败: ") + in.errorString()};
    if (out.write(chunk) != chunk.size()) return {QStringLiteral("写入失败: ") + out.errorString()};
    done += chunk.size();
    report(done, total);
  }
  if (!out.flush()) return {QStringLiteral("写入失败: ") + out.errorString()};
  return {};
}

}  // namespace

QCoro::Task<> AudioImportJob::copyFile(QString source, QString target, std::function<void(int percent)> progress,
                                       CancelFlag cancel) {
  const QString part = target + QStringLiteral(".part");
  // Progress reaches this thread through `receiver`; it lives until the copy ends.
  QObject receiver;
  QObject* const to = &receiver;
  CopyResult result;
  // The worker writes `result` by reference. It is read only after waitForFinished, so no lock is
  // needed; the other captures are copies.
  std::unique_ptr<QThread> worker(QThread::create([&result, source, part, cancel, to, progress] {
    int lastPercent = -1;
    result = copyInChunks(source, part, *cancel, [&](qint64 done, qint64 total) {
      // A 3 MiB file is read in three chunks and gives 33, 66 and 100. A percentage equal to the
      // last one is skipped, so a large file does not flood the event loop.
      const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
      if (percent == lastPercent || !progress) return;
      lastPercent = percent;
      // Queued to the receiver, the callback runs on the receiver's thread and not on the worker.
      QMetaObject::invokeMethod(to, [progress, percent] { progress(percent); }, Qt::QueuedConnection);
    });
  }));
  worker->start();
  co_await qCoro(worker.get()).waitForFinished();
  if (result.cancelled || !result.error.isEmpty()) {
    QFile::remove(part);
    // ImportCancelled has no base class, so the std::exception handler in run cannot mistake it
    // for a failed file.
    if (result.cancelled) throw ImportCancelled{};
    throw std::runtime_error(result.error.toStdString());
  }
  // QFile::rename does not overwrite, so a target that appeared meanwhile makes this fail, and the
  // part file is removed.
  if (!QFile::rename(part, target)) {
    QFile::remove(part);
    throw std::runtime_error("无法保存副本");
  }
}

QCoro::Task<AudioImportOutcome> AudioImportJob::run(QStringList sources, QString targetFolder, Record record,
                                                    Progress progress, CancelFlag cancel) {
  AudioImportOutcome outcome;
  const int total = static_cast<int>(sources.size());
  for (int i = 0; i < total; ++i) {
    if (cancel->load()) {
      outcome.cancelled = true;
      break;
    }
    const QString source = sources.at(i);
    const QString name = QFileInfo(source).fileName();
    const auto report = [&progress, i, total, name](int percent) {
      if (progress) progress(AudioImportProgress{i + 1, total, name, percent});
    };
    report(0);
    if (!QFileInfo(source).isFile()) {
      outcome.failures << name + QStringLiteral("：文件不存在");
      continue;
    }
    if (QFileInfo(source).size() == 0) {
      outcome.failures << name + QStringLiteral("：文件为空");
      continue;
    }
    const QString copy = freshCopyPath(targetFolder, name);
    try {
      co_await copyFile(source, copy, report, cancel);
    } catch (const ImportCancelled&) {
      outcome.cancelled = true;
      break;
    } catch (const std::exception& error) {
      outcome.failures << name + QStringLiteral("：") + QString::fromUtf8(error.what());
      continue;
    }
    std::int64_t duration = 0;
    try {
      duration = co_await probeAudioDurationSeconds(copy);
    } catch (const std::exception& error) {
      qDebug().noquote() << QStringLiteral("导入失败: %1, 错误: %2").arg(name, QString::fromUtf8(error.what()));
      // Our own copy of a file that is not audio: nothing of it stays.
      QFile::remove(copy);
      outcome.failures << name + QStringLiteral("：不是可播放的音频文件");
      continue;
    }
    try {
      // The copy is complete here but has no record yet. If the callback throws, the copy is
      // deleted, so that no unrecorded audio stays in the folder.
      outcome.importedIds << record(duration, name, copy);
    } catch (const std::exception& error) {
      QFile::remove(copy);
      outcome.failures << name + QStringLiteral("：") + QString::fromUtf8(error.what());
    }
  }
  co_return outcome;
}

}  // namespace sonavi
