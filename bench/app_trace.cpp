// The running application, measured where the learner feels it: the real
// window (offscreen), started as the program starts it, on the large library
// (100,000 sentences, 20,000 words, 300,000 log entries) and on an empty one,
// each with a folder of 10 real MP3 files (spoken by espeak-ng, encoded by
// sox), the first of them with 2,000 sentences.
//
// Each library is measured in a process of its own (this program started
// again with --measure), so neither sees the other's memory or caches. The
// child opens the player on the 2,000-sentence file, plays, pauses, goes back
// to the file list, opens the review tab, rates 15 words by key, opens the
// statistics tab and sits on each tab doing nothing, and prints its figures
// as "key value" lines; this process prints them side by side in one table.
//
// GUI-thread CPU is the thread's own CPU clock over the span; frames are the
// window's swapped frames; the longest stall is how late a 5 ms timer on the
// GUI thread fired at worst. SONAVI_BENCH_DIR keeps the generated libraries
// between runs (for profiling); SONAVI_TRACE_PLAY_SECONDS sets the playing
// span (default 30). --growth adds the 1M-sentence library's start and
// statistics rows; --generate-only makes the libraries and stops.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <sys/resource.h>

#include "large_library.h"
#include "models/audio_file.h"
#include "models/folder.h"
#include "models/sentence.h"
#include "platform/mpv_audio_player.h"
#include "platform/voice/qt_voice_backend.h"
#include "services/audio/audio_service.h"
#include "services/cloud/service_url.h"
#include "services/storage/hive_lifecycle_service.h"
#include "startup/migrations.h"
#include "startup/start_sequence.h"
#include "widgets/frame/desktop_scaffold.h"
#include "widgets/frame/lirnel_app.h"

Q_IMPORT_QML_PLUGIN(SonaviPlugin)

using namespace sonavi;

namespace {

constexpr int kFolderFiles = 10;
constexpr int kPlayerSentences = 2000;
constexpr int kRatings = 15;
const QString kTraceFolderId = QStringLiteral("trace-folder");

// ---------------------------------------------------------------- generating

bool run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(120000) || p.exitCode() != 0) {
    std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
    return false;
  }
  return true;
}

// Ten MP3 files of speech: the first one long enough for 2,000 sentences of
// 1.5 s, the others a minute each.
bool writeFolderAudio(const QString& dir) {
  QDir().mkpath(dir);
  const QString speech = QDir(dir).filePath(QStringLiteral("speech.wav"));
  if (!run(QStringLiteral("espeak-ng"),
           {QStringLiteral("-w"), speech, QStringLiteral("Good morning. Today we talk about the weather, and the "
                                                         "rivers are high after a week of rain.")})) {
    return false;
  }
  for (int i = 0; i < kFolderFiles; ++i) {
    const QString mp3 = QDir(dir).filePath(QStringLiteral("lesson_%1.mp3").arg(i, 2, 10, QLatin1Char('0')));
    const QString length = i == 0 ? QStringLiteral("3060") : QStringLiteral("60");
    if (!run(QStringLiteral("sox"), {speech, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                                     QStringLiteral("1"), QStringLiteral("-C"), QStringLiteral("32"), mp3,
                                     QStringLiteral("pad"), QStringLiteral("0"), length, QStringLiteral("trim"),
                                     QStringLiteral("0"), length})) {
      return false;
    }
  }
  QFile::remove(speech);
  return true;
}

void addTraceFolder(const QString& audioDir) {
  auto& s = StorageService::instance();
  const DateTime now = AppDateUtils::now();
  auto folder = std::make_shared<Folder>();
  folder->id = kTraceFolderId;
  folder->name = QStringLiteral("六分钟英语");
  folder->createdAt = now;
  folder->sortOrder = -1;
  s.addFolder(folder);
  std::vector<std::shared_ptr<Sentence>> sentences;
  for (int i = 0; i < kFolderFiles; ++i) {
    auto f = std::make_shared<AudioFile>();
    f->id = QStringLiteral("trace-file-%1").arg(i, 2, 10, QLatin1Char('0'));
    f->folderId = folder->id;
    f->fileName = QStringLiteral("lesson_%1.mp3").arg(i, 2, 10, QLatin1Char('0'));
    f->filePath = QDir(audioDir).filePath(f->fileName);
    f->duration = i == 0 ? 3060 : 60;
    f->isProcessed = i == 0;
    f->createdAt = now;
    f->sortOrder = i;
    s.addAudioFile(f);
  }
  for (int i = 0; i < kPlayerSentences; ++i) {
    auto x = std::make_shared<Sentence>();
    x->id = QStringLiteral("trace_s_%1").arg(i, 5, 10, QLatin1Char('0'));
    x->audioFileId = QStringLiteral("trace-file-00");
    x->startTime = 1500.0 * i;
    x->endTime = x->startTime + 1400;
    x->englishText = QStringLiteral("Sentence %1: the rivers are high after a week of rain.").arg(i);
    x->chineseText = QStringLiteral("第%1句：下了一周的雨，河水涨得很高。").arg(i);
    sentences.push_back(x);
  }
  s.addSentences(sentences);
}

// A few due words of the default group for the empty library's review.
void addDueWords() {
  auto& s = StorageService::instance();
  const DateTime now = AppDateUtils::now();
  for (int i = 0; i < kRatings + 5; ++i) {
    auto w = std::make_shared<Word>();
    w->word = QStringLiteral("trace%1").arg(i);
    w->interval = 1;
    w->easeFactor = 2.5;
    w->nextReview = now.addMicros(-3600LL * 1000000);
    w->groupId = QStringLiteral("default");
    s.addWord(w);
  }
}

// A library the learner has used has been opened before: its one-time
// migrations are done and recorded (each measured start is an ordinary one,
// not the first start after an update).
void runMigrationsOnce(const QString& path) {
  HiveLifecycleService hive;
  hive.initHive(path);
  StorageService::instance().init(hive.store());
  runMigrations(*hive.store().box(QStringLiteral("app_migration")));
  hive.closeAll();
}

// scale: 0 the empty library, 1 the large one, 10 the 1M-sentence one.
bool generate(const QString& path, int scale) {
  if (QFileInfo::exists(QDir(path).filePath(QStringLiteral("folders.box")))) {
    runMigrationsOnce(path);
    return true;
  }
  const QString audio = QDir(path).filePath(QStringLiteral("trace_audio"));
  if (!writeFolderAudio(audio)) return false;
  HiveLifecycleService hive;
  hive.initHive(path);
  StorageService::instance().init(hive.store());
  if (scale > 0) {
    bench::LargeLibrary library;
    library.scale = scale;
    library.generate();
  }
  addTraceFolder(audio);
  addDueWords();
  hive.closeAll();
  runMigrationsOnce(path);
  return true;
}

// ---------------------------------------------------------------- measuring

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double residentMiB() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  }
  return 0;
}

double boxFilesMiB(const QString& dir) {
  double bytes = 0;
  QDirIterator it(dir, {QStringLiteral("*.box")}, QDir::Files);
  while (it.hasNext()) bytes += static_cast<double>(QFileInfo(it.next()).size());
  return bytes / (1024.0 * 1024.0);
}

// Frames of the window and the GUI thread's lateness, over spans.
class Recorder : public QObject {
 public:
  explicit Recorder(QQuickWindow* window) {
    _clock.start();
    connect(window, &QQuickWindow::frameSwapped, this, [this] {
      const double now = ms();
      if (_lastFrame >= 0) _maxGap = std::max(_maxGap, now - _lastFrame);
      _lastFrame = now;
      ++_frames;
    }, Qt::DirectConnection);
    _tick.setTimerType(Qt::PreciseTimer);
    _tick.setInterval(5);
    connect(&_tick, &QTimer::timeout, this, [this] {
      const double now = ms();
      if (_lastTick >= 0) _maxStall = std::max(_maxStall, now - _lastTick - 5.0);
      _lastTick = now;
    });
  }
  double ms() const { return static_cast<double>(_clock.nsecsElapsed()) / 1e6; }
  int frames() const { return _frames; }

  struct Span {
    double seconds = 0;
    double guiCpuPercent = 0;
    double processCpuPercent = 0;
    double framesPerSecond = 0;
    double maxFrameGapMs = 0;
    double maxStallMs = 0;
  };
  Span measure(double seconds) {
    _frames = 0;
    _maxGap = 0;
    _lastFrame = -1;
    _maxStall = 0;
    _lastTick = -1;
    _tick.start();
    const double cpu0 = threadCpuMs(), proc0 = processCpuMs(), t0 = ms();
    QTest::qWait(static_cast<int>(seconds * 1000));
    const double wall = ms() - t0;
    _tick.stop();
    Span s;
    s.seconds = wall / 1000;
    s.guiCpuPercent = 100.0 * (threadCpuMs() - cpu0) / wall;
    s.processCpuPercent = 100.0 * (processCpuMs() - proc0) / wall;
    s.framesPerSecond = _frames / s.seconds;
    s.maxFrameGapMs = _maxGap;
    s.maxStallMs = _maxStall;
    return s;
  }
  // Milliseconds from now until the window has swapped a frame after
  // `action` ran (the action's own time included).
  template <typename Action>
  double untilNextFrame(Action&& action, int timeoutMs = 10000) {
    const double t0 = ms();
    const int before = _frames;
    action();
    while (_frames == before && ms() - t0 < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return ms() - t0;
  }

 private:
  QElapsedTimer _clock;
  QTimer _tick;
  int _frames = 0;
  double _lastFrame = -1;
  double _maxGap = 0;
  double _lastTick = -1;
  double _maxStall = 0;
};

QQuickItem* findItem(QQuickItem* root, const QString& name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = findItem(child, name)) return found;
  }
  return nullptr;
}

QObject* pageState(QQuickWindow* window, const QString& page, const QString& state) {
  QQuickItem* item = findItem(window->contentItem(), page);
  return item ? item->findChild<QObject*>(state) : nullptr;
}

template <typename Pred>
bool waitFor(Pred pred, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

void print(const char* key, double value) { std::printf("%s %.3f\n", key, value); }

void printSpan(const char* name, const Recorder::Span& s) {
  std::printf("%s.gui_cpu %.3f\n%s.process_cpu %.3f\n%s.fps %.3f\n%s.max_gap %.3f\n%s.max_stall %.3f\n", name,
              s.guiCpuPercent, name, s.processCpuPercent, name, s.framesPerSecond, name, s.maxFrameGapMs, name,
              s.maxStallMs);
}

int measure(int argc, char** argv, const QString& dir) {
  QElapsedTimer start;
  start.start();
  QGuiApplication app(argc, argv);
  initAudioEngine();
  registerQtVoiceBackend();
  runStoreStartSteps(dir);
  LirnelApp shell;
  QQmlApplicationEngine engine;
  QQuickWindow* window = shell.load(engine);
  if (!window) return 1;
  Recorder rec(window);
  window->resize(1280, 800);
  if (!waitFor([&] { return rec.frames() > 0; }, 60000)) return 1;
  print("start_ms", static_cast<double>(start.nsecsElapsed()) / 1e6);
  preloadAudioEngineInBackground();  // as the program does after its first frame
  QTest::qWait(2000);
  print("box_mib", boxFilesMiB(dir));
  print("rss_start_mib", residentMiB());
  // For profiling the memory after start alone.
  if (qEnvironmentVariable("SONAVI_TRACE_STOP_AFTER") == QLatin1String("start")) {
    if (qEnvironmentVariableIsSet("SONAVI_TRACE_SMAPS")) {
      QFile in(QStringLiteral("/proc/self/smaps")), out(qEnvironmentVariable("SONAVI_TRACE_SMAPS"));
      if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly)) out.write(in.readAll());
    }
    std::fflush(stdout);
    std::_Exit(0);
  }
  DesktopScaffoldState* scaffold = shell.scaffold();

  // The 1M-sentence library: its start and the statistics tab's first open.
  if (qEnvironmentVariable("SONAVI_TRACE_ONLY") == QLatin1String("growth")) {
    print("stats_open_ms", rec.untilNextFrame([&] { scaffold->switchToTab(2); }));
    std::fflush(stdout);
    std::_Exit(0);
  }

  printSpan("library_idle", rec.measure(3));

  // The folder's file list, then the player on its 2,000-sentence file
  // above it: from the request to the first frame after the sentences are in.
  scaffold->pushSubPage(QStringLiteral("FileListPage"), {{QStringLiteral("folderId"), kTraceFolderId}});
  QTest::qWait(1500);
  QObject* player = nullptr;
  // The monotonic clock perf can record with (perf record -k mono), to cut a profile to this span.
  const auto monotonic = [] {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  };
  std::fprintf(stderr, "[app_trace] player open from %.6f\n", monotonic());
  const double t0 = rec.ms();
  scaffold->pushRoute(QStringLiteral("PlayerPage"), {{QStringLiteral("audioFileId"), QStringLiteral("trace-file-00")}});
  // The page is looked for until found, then only its flag is read: the
  // search through the items would be timed with the page.
  waitFor([&] {
    if (!player) player = pageState(window, QStringLiteral("playerPage"), QStringLiteral("playerPageState"));
    return player && !player->property("isLoading").toBool();
  }, 30000);
  rec.untilNextFrame([] {});
  print("player_open_ms", rec.ms() - t0);
  std::fprintf(stderr, "[app_trace] player open until %.6f\n", monotonic());
  if (!player) return 1;
  // For profiling the player's first open alone.
  if (qEnvironmentVariable("SONAVI_TRACE_STOP_AFTER") == QLatin1String("player")) {
    std::fflush(stdout);
    std::_Exit(0);
  }
  waitFor([&] { return player->property("isPlaying").toBool(); }, 10000);
  QTest::qWait(1000);
  const double playSeconds = qEnvironmentVariableIsSet("SONAVI_TRACE_PLAY_SECONDS")
                                 ? qEnvironmentVariable("SONAVI_TRACE_PLAY_SECONDS").toDouble()
                                 : 30.0;
  print("playing_was_on", player->property("isPlaying").toBool() ? 1 : 0);
  printSpan("playing", rec.measure(playSeconds));
  QMetaObject::invokeMethod(player, "togglePlay");
  waitFor([&] { return !player->property("isPlaying").toBool(); }, 5000);
  QTest::qWait(1500);
  printSpan("paused", rec.measure(5));

  // Back to the folder's file list, the folder still loaded and paused;
  // then playing on under the list.
  scaffold->maybePop();
  QTest::qWait(1500);
  printSpan("file_list_paused", rec.measure(5));
  QCoro::waitFor(AudioService::instance().resume());
  QTest::qWait(1000);
  printSpan("file_list_playing", rec.measure(5));
  QCoro::waitFor(AudioService::instance().pause());
  QTest::qWait(500);

  // The review tab: its first open, then the home doing nothing.
  print("review_open_ms", rec.untilNextFrame([&] { scaffold->switchToTab(1); }));
  // Idle from when the opening is over (the streak badge's pulses included).
  QTest::qWait(4500);
  printSpan("review_idle", rec.measure(3));

  // Rating by key: from the key press to the next card's first frame.
  QObject* review = pageState(window, QStringLiteral("reviewPage"), QStringLiteral("reviewPageState"));
  std::vector<double> ratings;
  if (review) {
    QMetaObject::invokeMethod(review, "startWordReview");
    QTest::qWait(500);
    for (int i = 0; i < kRatings && review->property("hasCurrentItem").toBool(); ++i) {
      waitFor([&] { return !review->property("fetchingMeaning").toBool(); }, 5000);
      QTest::keyClick(window, Qt::Key_Space);
      QTest::qWait(150);
      if (!review->property("answerShown").toBool()) break;
      ratings.push_back(rec.untilNextFrame([&] { QTest::keyClick(window, Qt::Key_3); }));
      QTest::qWait(150);
    }
    printSpan("review_card_idle", rec.measure(3));
    QMetaObject::invokeMethod(review, "backToHome");
  }
  std::sort(ratings.begin(), ratings.end());
  print("ratings", static_cast<double>(ratings.size()));
  if (!ratings.empty()) {
    print("rating_median_ms", ratings[ratings.size() / 2]);
    print("rating_worst_ms", ratings.back());
  }

  print("stats_open_ms", rec.untilNextFrame([&] { scaffold->switchToTab(2); }));
  QTest::qWait(4500);
  printSpan("stats_idle", rec.measure(3));
  scaffold->switchToTab(0);
  QTest::qWait(1500);
  print("rss_after_tabs_mib", residentMiB());
  std::fflush(stdout);
  // Quit without closing cleanly: the figures are out.
  std::_Exit(0);
}

// ---------------------------------------------------------------- the table

std::map<QString, double> measureIn(const QString& self, const QString& dir, bool growthOnly = false) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (growthOnly) env.insert(QStringLiteral("SONAVI_TRACE_ONLY"), QStringLiteral("growth"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  // No service: a lookup fails at once instead of waiting on the network.
  env.insert(QStringLiteral("SONAVI_SERVICE_URL"), QStringLiteral("http://127.0.0.1:9"));
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(self, {QStringLiteral("--measure"), dir});
  p.waitForFinished(600000);
  std::map<QString, double> out;
  for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() == 2) out[QString::fromUtf8(parts[0])] = parts[1].toDouble();
  }
  if (out.empty()) std::fprintf(stderr, "the measuring run in %s printed nothing (exit %d)\n", qPrintable(dir), p.exitCode());
  return out;
}

struct Row {
  const char* label;
  QString key;
  const char* unit;
  const char* goal;
  // The figure of the large library against its goal (null: shown only).
  std::function<bool(const std::map<QString, double>&)> meets;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && QByteArray(argv[1]) == "--measure") return measure(argc - 2, argv, QString::fromLocal8Bit(argv[2]));

  QCoreApplication app(argc, argv);
  QTemporaryDir temporary;
  const QString kept = qEnvironmentVariable("SONAVI_BENCH_DIR");
  const QString root = kept.isEmpty() ? temporary.path() : kept;
  const QString emptyDir = QDir(root).filePath(QStringLiteral("trace_empty"));
  const QString largeDir = QDir(root).filePath(QStringLiteral("trace_large"));
  const QString millionDir = QDir(root).filePath(QStringLiteral("trace_1m"));
  // --growth: also the library ten times as large (1M sentences).
  const bool growth = app.arguments().contains(QStringLiteral("--growth"));
  if (!generate(emptyDir, 0) || !generate(largeDir, 1) || (growth && !generate(millionDir, 10))) return 1;
  // --generate-only: the libraries are made (in SONAVI_BENCH_DIR), nothing measured.
  if (app.arguments().contains(QStringLiteral("--generate-only"))) return 0;

  // Each run works on a fresh copy: the ratings and saved positions of one
  // run must not change what the next one finds.
  auto freshCopy = [&](const QString& from) {
    const QString to = from + QStringLiteral(".run");
    QDir(to).removeRecursively();
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files);
    while (it.hasNext()) {
      const QString f = it.next();
      QFile::copy(f, QDir(to).filePath(QFileInfo(f).fileName()));
    }
    return to;
  };
  const QString self = QCoreApplication::applicationFilePath();
  const auto empty = measureIn(self, freshCopy(emptyDir));
  const auto large = measureIn(self, freshCopy(largeDir));
  if (empty.empty() || large.empty()) return 1;
  // Three starts of the 1M library, the median's figures.
  std::vector<std::map<QString, double>> millions;
  for (int i = 0; growth && i < 3; ++i) millions.push_back(measureIn(self, freshCopy(millionDir), true));
  std::sort(millions.begin(), millions.end(), [](const auto& a, const auto& b) {
    return a.count(QStringLiteral("start_ms")) && b.count(QStringLiteral("start_ms")) &&
           a.at(QStringLiteral("start_ms")) < b.at(QStringLiteral("start_ms"));
  });

  auto at = [](const std::map<QString, double>& m, const QString& k) {
    auto it = m.find(k);
    return it == m.end() ? -1.0 : it->second;
  };
  auto atMost = [&](const QString& key, double limit) {
    return [=](const std::map<QString, double>& m) { return at(m, key) >= 0 && at(m, key) <= limit; };
  };
  const std::vector<Row> rows = {
      {"playing (player over the file list): GUI-thread CPU", QStringLiteral("playing.gui_cpu"), "% of a core", "≤ 5 %",
       atMost(QStringLiteral("playing.gui_cpu"), 5)},
      {"playing: longest frame gap", QStringLiteral("playing.max_gap"), "ms", "≤ 50 ms",
       atMost(QStringLiteral("playing.max_gap"), 50)},
      {"playing: longest GUI-thread stall", QStringLiteral("playing.max_stall"), "ms", "≤ 50 ms",
       atMost(QStringLiteral("playing.max_stall"), 50)},
      {"playing: frames a second", QStringLiteral("playing.fps"), "fps", "—", nullptr},
      {"paused in the player: GUI-thread CPU", QStringLiteral("paused.gui_cpu"), "% of a core", "≈ 0 (≤ 1 %)",
       atMost(QStringLiteral("paused.gui_cpu"), 1)},
      {"paused in the player: frames a second", QStringLiteral("paused.fps"), "fps", "0",
       atMost(QStringLiteral("paused.fps"), 0)},
      {"file list, folder playing: GUI-thread CPU", QStringLiteral("file_list_playing.gui_cpu"), "% of a core", "≤ 5 %",
       atMost(QStringLiteral("file_list_playing.gui_cpu"), 5)},
      {"file list, folder playing: longest GUI-thread stall", QStringLiteral("file_list_playing.max_stall"), "ms",
       "≤ 50 ms", atMost(QStringLiteral("file_list_playing.max_stall"), 50)},
      {"file list, folder paused: GUI-thread CPU", QStringLiteral("file_list_paused.gui_cpu"), "% of a core",
       "≈ 0 (≤ 1 %)", atMost(QStringLiteral("file_list_paused.gui_cpu"), 1)},
      {"file list, folder paused: frames a second", QStringLiteral("file_list_paused.fps"), "fps", "0",
       atMost(QStringLiteral("file_list_paused.fps"), 0)},
      {"library tab idle: GUI-thread CPU", QStringLiteral("library_idle.gui_cpu"), "% of a core", "≈ 0 (≤ 1 %)",
       atMost(QStringLiteral("library_idle.gui_cpu"), 1)},
      {"library tab idle: frames a second", QStringLiteral("library_idle.fps"), "fps", "0",
       atMost(QStringLiteral("library_idle.fps"), 0)},
      {"review home idle (4.5 s after opening): frames a second", QStringLiteral("review_idle.fps"), "fps", "0",
       atMost(QStringLiteral("review_idle.fps"), 0)},
      {"review home idle (4.5 s after opening): GUI-thread CPU", QStringLiteral("review_idle.gui_cpu"), "% of a core", "≈ 0 (≤ 1 %)",
       atMost(QStringLiteral("review_idle.gui_cpu"), 1)},
      {"review card idle: frames a second", QStringLiteral("review_card_idle.fps"), "fps", "0",
       atMost(QStringLiteral("review_card_idle.fps"), 0)},
      {"statistics tab idle (4.5 s after opening): frames a second", QStringLiteral("stats_idle.fps"), "fps", "0",
       atMost(QStringLiteral("stats_idle.fps"), 0)},
      {"statistics tab idle (4.5 s after opening): GUI-thread CPU", QStringLiteral("stats_idle.gui_cpu"), "% of a core", "≈ 0 (≤ 1 %)",
       atMost(QStringLiteral("stats_idle.gui_cpu"), 1)},
      {"rating → next card's frame: median", QStringLiteral("rating_median_ms"), "ms", "≤ 16 ms",
       atMost(QStringLiteral("rating_median_ms"), 16)},
      {"rating → next card's frame: worst", QStringLiteral("rating_worst_ms"), "ms", "≤ 33 ms",
       atMost(QStringLiteral("rating_worst_ms"), 33)},
      {"first open of the statistics tab", QStringLiteral("stats_open_ms"), "ms", "≤ 100 ms",
       atMost(QStringLiteral("stats_open_ms"), 100)},
      {"first open of the review tab", QStringLiteral("review_open_ms"), "ms", "≤ 100 ms",
       atMost(QStringLiteral("review_open_ms"), 100)},
      {"first open of the player (2,000 sentences)", QStringLiteral("player_open_ms"), "ms", "≤ 150 ms",
       atMost(QStringLiteral("player_open_ms"), 150)},
      {"start to first frame", QStringLiteral("start_ms"), "ms", "—", nullptr},
      {"box files", QStringLiteral("box_mib"), "MiB", "—", nullptr},
      {"resident memory after start", QStringLiteral("rss_start_mib"), "MiB", "≤ 1.5 × box files over empty",
       [&](const std::map<QString, double>& m) {
         return at(m, QStringLiteral("rss_start_mib")) - at(empty, QStringLiteral("rss_start_mib")) <=
                1.5 * at(m, QStringLiteral("box_mib"));
       }},
      {"resident memory after every tab", QStringLiteral("rss_after_tabs_mib"), "MiB", "≤ 2 × box files over empty",
       [&](const std::map<QString, double>& m) {
         return at(m, QStringLiteral("rss_after_tabs_mib")) - at(empty, QStringLiteral("rss_after_tabs_mib")) <=
                2.0 * at(m, QStringLiteral("box_mib"));
       }},
  };
  std::printf("\nThe running application (offscreen), %d ratings, playing span %.0f s\n\n", kRatings,
              at(large, QStringLiteral("playing.gui_cpu")) >= 0 && qEnvironmentVariableIsSet("SONAVI_TRACE_PLAY_SECONDS")
                  ? qEnvironmentVariable("SONAVI_TRACE_PLAY_SECONDS").toDouble()
                  : 30.0);
  std::printf("| figure | unit | empty library | large library | goal | |\n|---|---|---:|---:|---|---|\n");
  for (const Row& r : rows) {
    std::printf("| %s | %s | %.1f | %.1f | %s | %s |\n", r.label, r.unit, at(empty, r.key), at(large, r.key), r.goal,
                r.meets ? (r.meets(large) ? "✔" : "✗") : "");
  }
  std::printf("\n(ratings made: empty %.0f, large %.0f; -1: not measured)\n", at(empty, QStringLiteral("ratings")),
              at(large, QStringLiteral("ratings")));
  if (!millions.empty()) {
    const auto& million = millions[millions.size() / 2];
    std::printf("\nThe 1M-sentence library (1,000,000 sentences, 200,000 words, 3,000,000 log entries), median of %zu "
                "starts\n\n| figure | unit | large library | 1M library | goal | |\n|---|---|---:|---:|---|---|\n",
                millions.size());
    auto row = [&](const char* label, const QString& key, const char* unit, const char* goal, double limit) {
      const double v = at(million, key);
      std::printf("| %s | %s | %.1f | %.1f | %s | %s |\n", label, unit, at(large, key), v, goal,
                  limit < 0 ? "" : (v >= 0 && v <= limit ? "✔" : "✗"));
    };
    row("start to first frame", QStringLiteral("start_ms"), "ms", "≤ 1,500 ms", 1500);
    row("first open of the statistics tab (2 s after the first frame)", QStringLiteral("stats_open_ms"), "ms",
        "≤ 500 ms", 500);
    row("box files", QStringLiteral("box_mib"), "MiB", "—", -1);
    row("resident memory after start", QStringLiteral("rss_start_mib"), "MiB", "—", -1);
  }
  return 0;
}
