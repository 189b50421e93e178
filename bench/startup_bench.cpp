// From process start to the first frame of the window, with the large library
// in the data directory (offscreen). The application is started again and
// again with SONAVI_START_TIMING set, which makes it print the time of each
// step of its start after its first frame and quit; the wall time from
// starting the process to its first frame is measured here. Medians of the
// runs. The allocations are counted in runs of their own: the counting malloc
// preloaded into the application slows every allocation, most of all on the
// threads that open the boxes side by side, and would be timed with them.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <map>

#include "large_library.h"
#include "services/storage/hive_lifecycle_service.h"

using namespace sonavi;

namespace {

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir temporary;
  // SONAVI_BENCH_DIR keeps the generated library between runs (for profiling).
  const QString kept = qEnvironmentVariable("SONAVI_BENCH_DIR");
  const QString path = kept.isEmpty() ? temporary.path() : kept;
  if (!QFileInfo::exists(QDir(path).filePath(QStringLiteral("sentences.box")))) {
    HiveLifecycleService hive;
    hive.initHive(path);
    StorageService::instance().init(hive.store());
    bench::LargeLibrary library;
    library.generate();
    hive.closeAll();
  }
  std::printf("large library written to %s (%d sentences, %d words, %d log entries)\n", qPrintable(path),
              bench::kSentences, bench::kWords, bench::kLogEntries);

  constexpr int kRuns = 7;
  constexpr int kCountingRuns = 3;
  std::vector<double> wall, faults, allocations;
  std::map<QString, std::vector<double>> steps;
  std::vector<QString> order;
  static const QRegularExpression stepPattern(QStringLiteral(" ([^,:]+?) ([0-9.]+) ms"));
  for (int run = 0; run < kRuns + kCountingRuns; ++run) {
    const bool counting = run >= kRuns;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("SONAVI_START_TIMING"), QStringLiteral("1"));
    // Counts the process's allocations and tells them when it exits.
    if (counting) env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(SONAVI_ALLOCATION_COUNTER_PATH));
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral(SONAVI_APP_PATH), {QStringLiteral("--data-dir"), path});
    // The clock stops when the line written after the first frame arrives;
    // what the process does while it quits is not part of the start.
    QByteArray err;
    double firstFrameMs = -1;
    while (firstFrameMs < 0 && p.state() != QProcess::NotRunning && t.elapsed() < 120000) {
      p.waitForReadyRead(20);
      err += p.readAllStandardError();
      const qsizetype at = err.indexOf("[Startup] timing:");
      if (at >= 0 && err.indexOf('\n', at) > at) firstFrameMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
    }
    p.waitForFinished(120000);
    err += p.readAllStandardError();
    const qsizetype at = err.indexOf("[Startup] timing:");
    if (firstFrameMs < 0 || at < 0) {
      std::printf("run %d: the application showed no first frame (exit %d)\n%s\n", run, p.exitCode(), err.constData());
      return 1;
    }
    static const QRegularExpression allocationPattern(QStringLiteral("allocations until exit: ([0-9]+)"));
    if (counting) {
      if (const auto m = allocationPattern.match(QString::fromUtf8(err)); m.hasMatch()) {
        allocations.push_back(m.captured(1).toDouble());
      }
      continue;
    }
    wall.push_back(firstFrameMs);
    static const QRegularExpression faultPattern(QStringLiteral("page faults ([0-9]+)"));
    if (const auto m = faultPattern.match(QString::fromUtf8(err)); m.hasMatch()) faults.push_back(m.captured(1).toDouble());
    const QString line = QString::fromUtf8(err.mid(at, err.indexOf('\n', at) - at));
    auto it = stepPattern.globalMatch(line);
    while (it.hasNext()) {
      const auto m = it.next();
      const QString name = m.captured(1).trimmed();
      if (!steps.count(name)) order.push_back(name);
      steps[name].push_back(m.captured(2).toDouble());
    }
  }
  std::printf("\nStart-up with the large library, median of %d runs (wall time, machine shared):\n", kRuns);
  for (const QString& name : order) std::printf("  %-40s %8.1f ms\n", qPrintable(name), median(steps[name]));
  std::printf("  %-40s %8.1f ms\n", "process start to first frame", median(wall));
  std::printf("  page faults up to the first frame %.0f, allocations from start to exit %.0f (medians; allocations in %d "
              "runs of their own)\n",
              median(faults), median(allocations), kCountingRuns);
  std::printf("(e) app start to first frame: %.1f ms (goal < 700 ms)\n", median(wall));
  return 0;
}
