// First sync of a library of 100,000 records of mixed tables through the
// reference service on loopback: device A pushes everything (and pulls it
// back), then a fresh device B pulls everything. For each run: wall time,
// this process's CPU time (user + system; the service is another process)
// and the sync requests the service answered. Goal: client CPU under 2 s.
// Debug lines are built as in the app but not written anywhere.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <qcoro/qcorotask.h>

#include "models/record_adapters.h"
#include "services/cloud/auth_service.h"
#include "services/cloud/service_url.h"
#include "services/storage/hive_lifecycle_service.h"
#include "services/storage/storage_service.h"
#include "services/sync/sync_service.h"
#include "startup/start_sequence.h"
#include "store/box.h"

using namespace sonavi;

namespace {

// Both devices log in with this one address and so share an account, which is what lets device B
// pull what device A pushed.
const QString kEmail = QStringLiteral("bench@example.com");

// The absolute value means little; measure() subtracts two readings. RUSAGE_SELF adds up all
// threads of this process, so work moved to a worker thread still counts.
double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

// Runs the service as a child process for as long as the object lives. The constructor returns
// only once the service has announced its address, so url is usable right away; the destructor
// gives it up to 10 s to finish.
class Service {
 public:
  explicit Service(const QString& dir) {
    _p.setProgram(QString::fromUtf8(SONAVI_SERVICE_PATH));
    // Port 0 names no fixed port, so the real address has to be read back from the service's
    // output below.
    _p.setArguments({"--port", "0", "--db", dir + "/db.sqlite", "--objects", dir + "/objects", "--cache",
                     dir + "/cache", "--dev"});
    _p.start();
    const QString line = waitForLine(QStringLiteral("listening on "));
    url = line.mid(QStringLiteral("listening on ").size()).trimmed();
  }
  ~Service() {
    _p.terminate();
    _p.waitForFinished(10000);
  }
  // Takes lines from standard output and throws away those that don't match, so callers must wait
  // for lines in the order the service prints them. Without a match it gives up after 600 rounds
  // of at most 100 ms, about a minute, and ends the benchmark with exit code 1.
  QString waitForLine(const QString& prefix) {
    for (int i = 0; i < 600; ++i) {
      while (_p.canReadLine()) {
        const QString line = QString::fromUtf8(_p.readLine());
        if (line.startsWith(prefix)) return line;
      }
      _p.waitForReadyRead(100);
    }
    std::fprintf(stderr, "no line %s from the service\n", qPrintable(prefix));
    std::exit(1);
  }
  // Sync calls the service logged since the last call.
  int syncRequests() {
    // The request log comes on standard error, a channel separate from the one waitForLine()
    // reads, so neither takes lines from the other. Clearing _log afterwards makes each call start
    // again from zero.
    _log += QString::fromUtf8(_p.readAllStandardError());
    const int n = static_cast<int>(_log.count(QStringLiteral("[Server] POST /api/sync/")));
    _log.clear();
    return n;
  }
  QString url;

 private:
  QProcess _p;
  QString _log;
};

// Needs ServiceUrl to be set and the service to print its login codes. The code must have been
// asked for before the wait starts, or the wait would run into its time limit.
void login(Service& service) {
  QCoro::waitFor(AuthService::instance().sendCode(kEmail));
  const QString line = service.waitForLine(QStringLiteral("login code for "));
  // The code is what follows the last colon: a line ending in ": 123456" gives "123456", with the
  // line break trimmed off.
  const QString code = line.section(QLatin1Char(':'), -1).trimmed();
  QCoro::waitFor(AuthService::instance().login(kEmail, code, QStringLiteral("bench")));
}

// Writes in batches of 5,000 instead of one huge or many tiny writes. T is named at each call
// because it can't be deduced from a lambda passed as a function pointer.
template <typename T>
void putAll(Box& box, const std::vector<std::shared_ptr<T>>& records, QString (*key)(const T&)) {
  std::vector<std::pair<QString, Value>> batch;
  for (const auto& r : records) {
    batch.emplace_back(key(*r), Value(r));
    // std::exchange hands the full batch over and leaves an empty vector to go on filling; 19,995
    // records make three full batches and a last one of 4,995.
    if (batch.size() == 5000) box.putAll(std::exchange(batch, {}));
  }
  if (!batch.empty()) box.putAll(std::move(batch));
}

// 100 folders, 900 files, 5 groups, 50,000 sentences, 15,000 words,
// 14,000 links and 19,995 review log entries: 100,000 records, each kind
// times `scale`.
void fill(StorageService& s, int scale) {
  const DateTime t = DateTime::utc(2026, 3, 1);
  std::vector<std::shared_ptr<Folder>> folders;
  for (int i = 0; i < 100 * scale; ++i) {
    auto f = std::make_shared<Folder>();
    f->id = QStringLiteral("folder-%1").arg(i);
    f->name = QStringLiteral("听力 %1").arg(i);
    f->createdAt = t;
    f->updatedAt = t;
    folders.push_back(f);
  }
  putAll<Folder>(s.folders(), folders, [](const Folder& r) { return r.id; });
  std::vector<std::shared_ptr<AudioFile>> files;
  for (int i = 0; i < 900 * scale; ++i) {
    auto f = std::make_shared<AudioFile>();
    f->id = QStringLiteral("file-%1").arg(i);
    f->folderId = QStringLiteral("folder-%1").arg(i % (100 * scale));
    f->fileName = QStringLiteral("episode-%1.mp3").arg(i);
    f->duration = 600;
    f->createdAt = t;
    f->updatedAt = t;
    files.push_back(f);
  }
  putAll<AudioFile>(s.audioFiles(), files, [](const AudioFile& r) { return r.id; });
  std::vector<std::shared_ptr<Group>> groups;
  for (int i = 0; i < 5; ++i) {
    auto g = std::make_shared<Group>();
    g->id = i == 0 ? QStringLiteral("default") : QStringLiteral("group-%1").arg(i);
    g->name = QStringLiteral("分组 %1").arg(i);
    g->isDefault = i == 0;
    groups.push_back(g);
  }
  putAll<Group>(s.groups(), groups, [](const Group& r) { return r.id; });
  std::vector<std::shared_ptr<Sentence>> sentences;
  for (int i = 0; i < 50000 * scale; ++i) {
    auto x = std::make_shared<Sentence>();
    x->id = QStringLiteral("sentence-%1").arg(i);
    x->audioFileId = QStringLiteral("file-%1").arg(i % (900 * scale));
    x->startTime = i * 1000.0;
    x->endTime = i * 1000.0 + 2500;
    x->englishText = QStringLiteral("This is sentence number %1 of the listening practice.").arg(i);
    x->chineseText = QStringLiteral("这是第 %1 句听力练习。").arg(i);
    x->inReviewPool = i % 3 == 0;
    if (x->inReviewPool) x->nextReview = t.addDays(i % 30);
    x->updatedAt = t;
    sentences.push_back(x);
  }
  putAll<Sentence>(s.sentences(), sentences, [](const Sentence& r) { return r.id; });
  std::vector<std::shared_ptr<Word>> words;
  for (int i = 0; i < 15000 * scale; ++i) {
    auto w = std::make_shared<Word>();
    w->word = QStringLiteral("word%1").arg(i);
    w->meaning = QStringLiteral("释义 %1").arg(i);
    w->nextReview = t.addDays(i % 20);
    w->groupId = QStringLiteral("default");
    w->updatedAt = t;
    words.push_back(w);
  }
  putAll<Word>(s.words(), words, [](const Word& r) { return r.word; });
  std::vector<std::shared_ptr<SentenceWord>> links;
  for (int i = 0; i < 14000 * scale; ++i) {
    auto l = std::make_shared<SentenceWord>();
    l->sentenceId = QStringLiteral("sentence-%1").arg(i * 3);
    l->word = QStringLiteral("word%1").arg(i);
    l->addedAt = t;
    links.push_back(l);
  }
  putAll<SentenceWord>(s.sentenceWords(), links, [](const SentenceWord& r) { return r.storageKey(); });
  std::vector<std::shared_ptr<ReviewHistory>> logs;
  for (int i = 0; i < 19995 * scale; ++i) {
    auto h = std::make_shared<ReviewHistory>();
    h->id = QStringLiteral("review-%1").arg(i);
    h->itemType = i % 2 ? QStringLiteral("word") : QStringLiteral("sentence");
    h->itemId = i % 2 ? QStringLiteral("word%1").arg(i % (15000 * scale)) : QStringLiteral("sentence-%1").arg(i);
    h->rating = QStringLiteral("good");
    h->reviewedAt = t.addSeconds(i);
    h->intervalAfter = 3;
    h->easeFactorBefore = 2.5;
    h->easeFactorAfter = 2.6;
    h->groupId = QStringLiteral("default");
    logs.push_back(h);
  }
  putAll<ReviewHistory>(s.reviewHistory(), logs, [](const ReviewHistory& r) { return r.id; });
}

// Client CPU seconds of the sync.
double measure(const char* name, Service& service) {
  service.syncRequests();
  QElapsedTimer wall;
  wall.start();
  const double cpu0 = cpuSeconds();
  const SyncResult r = QCoro::waitFor(SyncService::instance().sync());
  const double cpu = cpuSeconds() - cpu0;
  const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;
  std::int64_t pushed = 0, pulled = 0;
  for (const auto& [k, v] : r.counts) (k.startsWith(QLatin1String("push_")) ? pushed : pulled) += v;
  std::printf("%-28s %s  pushed %lld  pulled %lld  wall %.2f s  client CPU %.2f s  sync requests %d\n", name,
              r.success ? "ok    " : "FAILED", static_cast<long long>(pushed), static_cast<long long>(pulled), seconds,
              cpu, service.syncRequests());
  if (!r.success) std::printf("  %s\n", qPrintable(r.errorMessage.value_or(QString())));
  return r.success ? cpu : -1;
}

// Device A fills and pushes a library of 100,000 × scale records through a
// service of its own; a fresh device B pulls it all. B's client CPU seconds.
double run(int scale) {
  QTemporaryDir serviceDir, deviceA, deviceB;
  Service service(serviceDir.path());
  ServiceUrl::set(service.url);
  std::printf("%d records\n", 100000 * scale);
  runStoreStartSteps(deviceA.path());
  login(service);
  fill(StorageService::instance(), scale);
  measure("device A, first sync", service);
  HiveLifecycleService::instance().closeAll();

  runStoreStartSteps(deviceB.path());
  login(service);
  const double pulled = measure("device B, first sync", service);
  HiveLifecycleService::instance().closeAll();
  return pulled;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Debug lines are dropped: the figures are for the sync, not the terminal.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  // --growth: also the library ten times as large, and how the pulling
  // device's CPU grows with it (goal: no faster than the records, ≤ 12×).
  const bool growth = argc > 1 && QByteArray(argv[1]) == "--growth";
  // --scale N: only the library N times as large (for profiling).
  if (argc > 2 && QByteArray(argv[1]) == "--scale") return run(QByteArray(argv[2]).toInt()) > 0 ? 0 : 1;
  const double small = run(1);
  if (!growth) return 0;
  const double large = run(10);
  if (small <= 0 || large <= 0) return 1;
  std::printf("\n| figure | 100k | 1M | ratio | goal | |\n|---|---:|---:|---:|---|---|\n");
  std::printf("| the pulling device's first sync, client CPU | %.2f s | %.2f s | %.1f× | ≤ 12× | %s |\n", small, large,
              large / small, large / small <= 12 ? "✔" : "✗");
  return 0;
}
