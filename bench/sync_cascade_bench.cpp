// Event-thread work of sync on the large library, right after a start (every
// record still unread in its box): the waiting counts the sync tab shows on
// opening, with and without watermarks, and the merge of a pulled deletion of
// one folder (10 files, 2,000 sentences). Each figure is the median of
// several fresh starts. Goals: counts <= 50 ms, the folder deletion <= 200 ms.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <qcoro/qcorotask.h>

#include "large_library.h"
#include "services/storage/hive_lifecycle_service.h"
#include "services/sync/sync_service.h"
#include "services/sync/sync_tables.h"

using namespace sonavi;

namespace {

constexpr int kStarts = 5;

struct Library : bench::LargeLibrary {
  QTemporaryDir dir;
  std::unique_ptr<HiveLifecycleService> hive;

  Library() {
    open();
    generate();
    hive->closeAll();
  }
  void open() {
    hive = std::make_unique<HiveLifecycleService>();
    hive->initHive(dir.path());
    StorageService::instance().init(hive->store());
  }
  void setWatermarks(bool on) {
    auto s = StorageService::instance().getSettings();
    if (on) {
      TextMap map;
      for (const auto& t : kSyncTables) map.insert(QString::fromLatin1(t.name), QStringLiteral("2026-01-01T00:00:00.000Z"));
      s->lastSyncAtByTable = map;
    } else {
      s->lastSyncAtByTable.reset();
    }
    StorageService::instance().saveSettings(s);
  }
};

double ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

// Opens the library afresh, runs prepare, then times measure; the median
// over several starts. The library's files are copied first when the
// measured step changes them, so every start sees the same records.
double median(Library& lib, bool changes, const std::function<void()>& prepare, const std::function<void()>& measure) {
  std::vector<double> runs;
  QTemporaryDir copy;
  const QString original = lib.dir.path();
  for (int i = 0; i < kStarts; ++i) {
    if (changes) {
      for (const QString& name : QDir(original).entryList(QDir::Files)) {
        QFile::remove(QDir(copy.path()).filePath(name));
        QFile::copy(QDir(original).filePath(name), QDir(copy.path()).filePath(name));
      }
    }
    auto hive = std::make_unique<HiveLifecycleService>();
    hive->initHive(changes ? copy.path() : original);
    StorageService::instance().init(hive->store());
    prepare();
    QElapsedTimer t;
    t.start();
    measure();
    runs.push_back(ms(t));
    hive->closeAll();
  }
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QElapsedTimer t;
  t.start();
  Library lib;
  std::printf("Large library generated in %.1f s\n", ms(t) / 1000);
  auto& sync = SyncService::instance();

  const double countsFirst = median(
      lib, false, [&] { lib.setWatermarks(false); }, [&] { (void)sync.getPendingSyncCounts(); });
  const double countsLater = median(
      lib, false, [&] { lib.setWatermarks(true); }, [&] { (void)sync.getPendingSyncCounts(); });
  const QString folder = lib.folderIds.front();
  const double folderDeletion = median(
      lib, true, [] {},
      [&] {
        sync_wire::Json page = sync_wire::Json::array();
        page.push_back({{"id", folder.toStdString()}, {"isDeleted", true}});
        QCoro::waitFor(sync._mergeRecords(QStringLiteral("folders"), page));
      });

  std::printf("\nMedian of %d fresh starts (ms):\n", kStarts);
  std::printf("  %-52s %8.2f  (goal <= 50)\n", "sync tab counts, no watermark (first sync)", countsFirst);
  std::printf("  %-52s %8.2f  (goal <= 50)\n", "sync tab counts, with watermarks", countsLater);
  std::printf("  %-52s %8.2f  (goal <= 200)\n", "pulled deletion of a folder of 2,000 sentences", folderDeletion);
  return 0;
}
