// What the statistics screen and the review home compute, on a large library
// (100,000 sentences, 20,000 words, 300,000 review log entries, 50 folders,
// 500 audio files) stored through the real boxes in a temporary directory.
//
// "Cold" runs follow a rating (a sentence save and a log write), so nothing
// derived from an earlier call can be reused; "warm" runs repeat the calls
// with the boxes unchanged. After the Google Benchmark table a breakdown per
// query and the total of one full screen are printed (median of 15 runs).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <functional>
#include <random>

#include "providers/stats_provider.h"
#include "providers/word_provider.h"
#include "services/storage/hive_lifecycle_service.h"
#include "services/review/review_algorithm.h"
#include "services/storage/storage_service.h"
#include "store/box.h"
#include "large_library.h"
#include "process_counters.h"

using namespace sonavi;

namespace {

using namespace sonavi::bench;

// Members are destroyed in reverse order of declaration: the providers go first, then the service
// that holds the boxes, and the temporary directory is removed last. Keep dir above hive, or the
// directory would vanish while its boxes still exist.
struct Library : bench::LargeLibrary {
  QTemporaryDir dir;
  std::unique_ptr<HiveLifecycleService> hive;
  std::unique_ptr<StatsProvider> stats;
  std::unique_ptr<WordProvider> words;

  // The order matters: initHive opens the boxes in the directory, init points the StorageService
  // singleton at them, and only then can generate() store its records through it.
  Library() {
    hive = std::make_unique<HiveLifecycleService>();
    hive->initHive(dir.path());
    StorageService::instance().init(hive->store());
    generate();
    // Start as the application does: every record read back from its box file.
    hive->closeAll();
    // The closed service is replaced, not reopened, and init has to run again because the
    // singleton still refers to the store of the old one. The providers are created after this
    // second init, so they start on the boxes that the measurements use.
    hive = std::make_unique<HiveLifecycleService>();
    hive->initHive(dir.path());
    StorageService::instance().init(hive->store());
    stats = std::make_unique<StatsProvider>();
    words = std::make_unique<WordProvider>();
  }

  // A rating as the review screen records it: the sentence and the log change.
  void rateOneSentence() {
    auto& s = StorageService::instance();
    // Both bounds of the distribution are inclusive, hence size() - 1. The id list must not be
    // empty, or the unsigned subtraction would wrap around. The random state lives in the library,
    // so successive ratings go on through one sequence of picks.
    const QString& id = sentenceIds[std::uniform_int_distribution<std::size_t>(0, sentenceIds.size() - 1)(rng)];
    // A picked sentence that is missing or deleted is not rated. An empty sentence is then put
    // under one fixed key, so the sentences box still changes and repeated fallbacks reuse the key
    // instead of adding records.
    if (auto x = s.getSentenceById(id); x && !x->isDeleted) ReviewLog::recordSentenceRating(x, ReviewRating::good);
    else s.sentences().put(QStringLiteral("s_bench_touch"), Value(std::make_shared<Sentence>()));
  }
};

// Built on the first call and kept until the program exits. main calls it before anything is
// registered, so that generating the records does not fall into a measured run.
Library& library() {
  static Library lib;
  return lib;
}

// One screen's worth of calls, by name.
struct Query {
  // Used both in the benchmark names and in the printed tables. It is a bare pointer, so it has to
  // come from text that outlives the query, such as a string literal.
  const char* name;
  std::function<void()> run;
};

// The returned functions outlive this call. That works because what they capture by reference is
// the static library and the storage singleton, not objects local to this function. lib.stats is
// looked up at the time of the call. The order of the list is fixed, and BM_Query relies on it to
// find a query by its index.
std::vector<Query> screenQueries() {
  Library& lib = library();
  auto& storage = StorageService::instance();
  return {
      {"today overview", [&] { benchmark::DoNotOptimize(lib.stats->getTodayOverview()); }},
      {"memory distribution (word + sentence)", [&] { benchmark::DoNotOptimize(lib.stats->getMemoryDistribution()); }},
      {"7-day forecast", [&] { benchmark::DoNotOptimize(lib.stats->getReviewPrediction()); }},
      {"365-day heat map", [&] { benchmark::DoNotOptimize(storage.getHeatmapData(365, std::nullopt)); }},
      {"folder stats, all 50 folders",
       [&] {
         // One run covers the whole loop over the folders, so the printed time is for the 50 calls
         // together, not for one folder.
         for (const auto& f : lib.folderIds) benchmark::DoNotOptimize(lib.stats->getFolderStats(f));
       }},
      {"file stats lists, all 50 folders",
       [&] {
         for (const auto& f : lib.folderIds) benchmark::DoNotOptimize(lib.stats->getAudioFileStatsList(f));
       }},
      {"review home: due word and sentence counts",
       [&] {
         const QString g = QStringLiteral("default");
         benchmark::DoNotOptimize(storage.getDueWordCount(g));
         benchmark::DoNotOptimize(storage.getDueSentenceCount(g));
       }},
  };
}

// The query list is built before the loop and so is not timed. With cold set, the rating happens
// while the timer is paused, and the measured part is the first call after the change.
void BM_Query(benchmark::State& state, std::size_t index, bool cold) {
  Library& lib = library();
  const auto queries = screenQueries();
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      lib.rateOneSentence();
      state.ResumeTiming();
    }
    queries[index].run();
  }
}

// One rating precedes the whole pass, not each query. A later query may reuse what an earlier one
// derived in the same pass, so this time can be lower than the sum of the single cold benchmarks.
void BM_FullScreen(benchmark::State& state, bool cold) {
  Library& lib = library();
  const auto queries = screenQueries();
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      lib.rateOneSentence();
      state.ResumeTiming();
    }
    for (const auto& q : queries) q.run();
  }
}

// The floor: one visit of every record of a box, reading one field.
template <typename T, typename Field>
void BM_Pass(benchmark::State& state, Box& (StorageService::*box)() const, Field field) {
  // Called for its effect: the boxes must be open and the singleton set up before the box is
  // fetched in the next line. The reference is then used for the whole benchmark, so nothing may
  // reopen the store while it runs.
  library();
  const Box& b = (StorageService::instance().*box)();
  for (auto _ : state) {
    std::int64_t sum = 0;
    b.forEach([&](const EntryKey&, const Value& v) {
      // A record that is not of type T gives a null pointer from the cast and is skipped. The cast
      // is part of the measured cost of a visit.
      if (auto* r = dynamic_cast<const T*>(v.toObject().get())) sum += field(*r);
    });
    benchmark::DoNotOptimize(sum);
  }
}

// The number of iterations is fixed at 15, so the library does not choose it from the running
// time. That also bounds how many ratings the cold runs add to the boxes. The query names are
// needed here, so the library must be available by now.
void registerBenchmarks() {
  benchmark::RegisterBenchmark("Floor/one pass over the review log", [](benchmark::State& s) {
    BM_Pass<ReviewHistory>(s, &StorageService::reviewHistory, [](const ReviewHistory& h) { return h.reviewedAt.micros; });
  })->Unit(benchmark::kMillisecond)->Iterations(15);
  benchmark::RegisterBenchmark("Floor/one pass over the sentences", [](benchmark::State& s) {
    BM_Pass<Sentence>(s, &StorageService::sentences, [](const Sentence& x) { return x.interval; });
  })->Unit(benchmark::kMillisecond)->Iterations(15);
  benchmark::RegisterBenchmark("Floor/one pass over the words", [](benchmark::State& s) {
    BM_Pass<Word>(s, &StorageService::words, [](const Word& w) { return w.interval; });
  })->Unit(benchmark::kMillisecond)->Iterations(15);
  const auto queries = screenQueries();
  for (std::size_t i = 0; i < queries.size(); ++i) {
    // Cold is registered before warm. In that order the last cold iteration leaves its query
    // computed on the current boxes, and the first warm iteration already repeats a call.
    for (bool cold : {true, false}) {
      const std::string name = std::string("Stats/") + queries[i].name + (cold ? "/cold" : "/warm");
      // The index and the flag are captured by value because the benchmark runs long after this
      // loop has ended. It builds its own query list and uses the index there.
      benchmark::RegisterBenchmark(name.c_str(), [i, cold](benchmark::State& s) { BM_Query(s, i, cold); })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(15);
    }
  }
  benchmark::RegisterBenchmark("Stats/full screen/cold", [](benchmark::State& s) { BM_FullScreen(s, true); })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(15);
  benchmark::RegisterBenchmark("Stats/full screen/warm", [](benchmark::State& s) { BM_FullScreen(s, false); })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(15);
}

// What a user would pick instead: the same records in SQLite, indexed, with
// the figures as SQL (local days through SQLite's 'localtime').
struct SqliteLibrary {
  // Filled once, in the constructor, from the boxes as they are at that moment. Ratings made later
  // do not reach the tables, so the SQLite queries keep working on the same rows while the boxes
  // go on changing.
  sqlite3* db = nullptr;
  explicit SqliteLibrary(const QString& path) {
    sqlite3_open(path.toUtf8().constData(), &db);
    exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    // The two joins of folderReviewCounts look up sentences and audio files by id, which the
    // primary keys index by themselves. The further indexes serve lookups by item, by time and by
    // file.
    exec("CREATE TABLE audio_files(id TEXT PRIMARY KEY, folderId TEXT, isDeleted INT);"
         "CREATE TABLE sentences(id TEXT PRIMARY KEY, audioFileId TEXT, inReviewPool INT, interval INT,"
         " nextReview INT, groupId TEXT, isDeleted INT);"
         "CREATE TABLE review_history(id TEXT PRIMARY KEY, itemType TEXT, itemId TEXT, reviewedAt INT,"
         " groupId TEXT, isDeleted INT);"
         "CREATE INDEX rh_item ON review_history(itemType, itemId);"
         "CREATE INDEX rh_time ON review_history(reviewedAt);"
         "CREATE INDEX s_file ON sentences(audioFileId);");
    auto& st = StorageService::instance();
    // One transaction around the three copies. Without it each inserted row would be a commit of
    // its own, and filling several hundred thousand rows would take far longer.
    exec("BEGIN");
    insert("INSERT INTO audio_files VALUES(?,?,?)", st.audioFiles(), [](sqlite3_stmt* q, const Value& v) {
      auto f = v.as<AudioFile>();
      bindText(q, 1, f->id);
      bindText(q, 2, f->folderId);
      sqlite3_bind_int(q, 3, f->isDeleted);
    });
    insert("INSERT INTO sentences VALUES(?,?,?,?,?,?,?)", st.sentences(), [](sqlite3_stmt* q, const Value& v) {
      auto x = v.as<Sentence>();
      bindText(q, 1, x->id);
      bindText(q, 2, x->audioFileId);
      sqlite3_bind_int(q, 3, x->inReviewPool);
      sqlite3_bind_int64(q, 4, x->interval);
      // A sentence without a next review gets an explicit NULL. Leaving the parameter unbound
      // would not do, because sqlite3_reset keeps bindings and the date of the row before would be
      // stored again.
      if (x->nextReview) sqlite3_bind_int64(q, 5, x->nextReview->micros);
      else sqlite3_bind_null(q, 5);
      bindText(q, 6, x->groupId);
      sqlite3_bind_int(q, 7, x->isDeleted);
    });
    insert("INSERT INTO review_history VALUES(?,?,?,?,?,?)", st.reviewHistory(), [](sqlite3_stmt* q, const Value& v) {
      auto h = v.as<ReviewHistory>();
      bindText(q, 1, h->id);
      bindText(q, 2, h->itemType);
      bindText(q, 3, h->itemId);
      sqlite3_bind_int64(q, 4, h->reviewedAt.micros);
      bindText(q, 5, h->groupId);
      sqlite3_bind_int(q, 6, h->isDeleted);
    });
    // ANALYZE comes after the rows are in, since it collects the statistics from which SQLite's
    // planner chooses between the indexes.
    exec("COMMIT; ANALYZE;");
  }
  ~SqliteLibrary() { sqlite3_close(db); }
  void exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
  static void bindText(sqlite3_stmt* q, int i, const QString& s) {
    // The UTF-8 copy dies when this function returns, before the statement is stepped.
    // SQLITE_TRANSIENT makes SQLite take its own copy during the call, and a static binding would
    // leave it reading freed memory.
    const QByteArray u = s.toUtf8();
    sqlite3_bind_text(q, i, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
  }
  // One prepared statement serves the whole box: bind, step, reset for each record. Bindings
  // survive the reset, so the bind function must set every parameter of the statement, in the
  // order of the table's columns.
  template <typename Bind>
  void insert(const char* sql, const Box& box, Bind bind) {
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &q, nullptr);
    box.forEach([&](const EntryKey&, const Value& v) {
      bind(q, v);
      sqlite3_step(q);
      sqlite3_reset(q);
    });
    sqlite3_finalize(q);
  }
  // Steps through the whole result so that the query is really carried out, and adds up the last
  // column. Two rows (day 1, 3) and (day 2, 5) return 8. The sum gives the caller a value to hand
  // to DoNotOptimize.
  std::int64_t rows(const char* sql) {
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &q, nullptr);
    std::int64_t n = 0;
    while (sqlite3_step(q) == SQLITE_ROW) n += sqlite3_column_int64(q, sqlite3_column_count(q) - 1);
    sqlite3_finalize(q);
    return n;
  }
  // The stored times are microseconds and SQLite's dates work in seconds, hence the factor
  // 1,000,000 on both sides. The range starts at local midnight 364 days ago, which makes 365 days
  // with today. reviewedAt stands bare in the comparison so that the index on it can be used.
  std::int64_t heatmap365() {
    return rows("SELECT date(reviewedAt / 1000000, 'unixepoch', 'localtime') AS d, count(*) FROM review_history"
                " WHERE isDeleted = 0 AND reviewedAt >= (strftime('%s', 'now', 'localtime', 'start of day', '-364 days', 'utc') * 1000000)"
                " GROUP BY d");
  }
  // The inner joins drop log entries whose sentence or audio file has no row, and a folder without
  // reviews yields no row at all.
  std::int64_t folderReviewCounts() {
    return rows("SELECT a.folderId, count(*) FROM review_history h JOIN sentences s ON s.id = h.itemId"
                " JOIN audio_files a ON a.id = s.audioFileId WHERE h.itemType = 'sentence' AND h.isDeleted = 0"
                " AND s.isDeleted = 0 AND a.isDeleted = 0 GROUP BY a.folderId");
  }
  // The states are 0 outside the pool, 1 for an interval of 1, 2 for 2 to 21 and 3 from 22 on: 21
  // counts as 2, 22 as 3. A pooled sentence with an interval below 1 matches no branch and falls
  // into a NULL group.
  std::int64_t sentenceDistribution() {
    return rows("SELECT CASE WHEN inReviewPool = 0 THEN 0 WHEN interval = 1 THEN 1 WHEN interval BETWEEN 2 AND 21"
                " THEN 2 WHEN interval >= 22 THEN 3 END AS state, count(*) FROM sentences WHERE isDeleted = 0 GROUP BY state");
  }
};

// Declared ahead because medianMs below calls it before its definition.
double threadCpuMs();

// Takes a copy, so the caller's samples keep their order. The list must not be empty. With 15
// values it returns index 7, the eighth smallest; with an even number it returns the upper of the
// two middle values.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Median CPU time of a call, each run optionally preceded by `before`.
double medianMs(const std::function<void()>& before, const std::function<void()>& run, int repeats) {
  std::vector<double> times;
  for (int i = 0; i < repeats; ++i) {
    // Runs before the clock is read, so its cost is left out. Passing nullptr gives an empty
    // function, which tests false here and is skipped.
    if (before) before();
    const double c0 = threadCpuMs();
    run();
    times.push_back(threadCpuMs() - c0);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// CPU time of this thread: the machine is shared, so wall time also counts
// other programs; both are printed.
double threadCpuMs() {
  // This clock advances only while the calling thread runs. Work handed to other threads is not in
  // it, nor is time spent waiting. 2 s and 500,000,000 ns give 2500 ms.
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// One full screen after a rating, query by query, so the breakdown adds up
// to the total the user waits for.
void printBreakdown() {
  Library& lib = library();
  const auto queries = screenQueries();
  constexpr int kRepeats = 15;
  // Cold comes first here too: the last cold pass leaves the figures computed, so even the first
  // unchanged pass follows a call on the same boxes.
  for (bool cold : {true, false}) {
    std::vector<std::vector<double>> wall(queries.size()), cpu(queries.size()), allocs(queries.size()),
        faults(queries.size());
    std::vector<double> wallTotal, cpuTotal, allocTotal, faultTotal;
    for (int r = 0; r < kRepeats; ++r) {
      if (cold) lib.rateOneSentence();
      double tw = 0, tc = 0, ta = 0, tf = 0;
      for (std::size_t i = 0; i < queries.size(); ++i) {
        // The readings are nested: counters outside, CPU time inside them, wall time innermost,
        // and they are taken in the opposite order after the run. The samples are stored only
        // after the last reading, so growing the vectors is not counted as part of the query.
        const bench::Counters k0 = bench::Counters::now();
        const double c0 = threadCpuMs();
        const auto t0 = std::chrono::steady_clock::now();
        queries[i].run();
        const double w = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        const double c = threadCpuMs() - c0;
        const bench::Counters k = bench::Counters::now() - k0;
        wall[i].push_back(w);
        cpu[i].push_back(c);
        allocs[i].push_back(static_cast<double>(k.allocations));
        faults[i].push_back(static_cast<double>(k.pageFaults));
        tw += w;
        tc += c;
        ta += static_cast<double>(k.allocations);
        tf += static_cast<double>(k.pageFaults);
      }
      // Totals are kept per pass and the median is taken of them, so the total row need not equal
      // the sum of the rows above. Two queries taking 1, 2, 9 and 9, 2, 1 have medians of 2 each,
      // but pass totals of 10, 4, 10 and so a median of 10.
      wallTotal.push_back(tw);
      cpuTotal.push_back(tc);
      allocTotal.push_back(ta);
      faultTotal.push_back(tf);
    }
    std::printf("\nOne full statistics screen + review home, %s (median of %d runs):\n",
                cold ? "right after a rating" : "boxes unchanged since the last call", kRepeats);
    std::printf("  %-42s %10s %10s %12s %12s\n", "", "CPU", "wall", "allocations", "page faults");
    for (std::size_t i = 0; i < queries.size(); ++i) {
      std::printf("  %-42s %7.2f ms %7.2f ms %12.0f %12.0f\n", queries[i].name, median(cpu[i]), median(wall[i]),
                  median(allocs[i]), median(faults[i]));
    }
    std::printf("  %-42s %7.2f ms %7.2f ms %12.0f %12.0f (goal: under 10 ms after a rating, 5 ms unchanged)\n", "total",
                median(cpuTotal), median(wallTotal), median(allocTotal), median(faultTotal));
  }

  // The same kind of figures from SQLite, for comparison.
  SqliteLibrary sql(lib.dir.filePath(QStringLiteral("compare.sqlite")));
  auto& storage = StorageService::instance();
  struct Pair {
    const char* name;
    std::function<void()> ours;
    std::function<void()> theirs;
  };
  // The functions refer to the local SQLite copy and to the library, so they must not be used
  // after this function returns. Each pair puts a storage call beside the SQL query for the same
  // kind of figure.
  const Pair pairs[] = {
      {"365-day heat map", [&] { benchmark::DoNotOptimize(storage.getHeatmapData(365, std::nullopt)); },
       [&] { benchmark::DoNotOptimize(sql.heatmap365()); }},
      {"sentence review counts of all folders",
       [&] {
         for (const auto& f : lib.folderIds) benchmark::DoNotOptimize(storage.getFolderStats(f));
       },
       [&] { benchmark::DoNotOptimize(sql.folderReviewCounts()); }},
      {"sentence memory distribution",
       [&] { benchmark::DoNotOptimize(storage.getMemoryStateDistribution(QStringLiteral("sentence"), std::nullopt)); },
       [&] { benchmark::DoNotOptimize(sql.sentenceDistribution()); }},
  };
  std::printf("\nAgainst SQLite on the same records (indexed; CPU time, median of %d runs):\n", kRepeats);
  std::printf("  %-42s %10s %10s %10s %8s\n", "", "ours cold", "ours warm", "SQLite", "ratio");
  for (const auto& p : pairs) {
    // A rating precedes each of these runs, outside the clock. The last one leaves the figure
    // computed for the unchanged boxes, which is the state the warm runs in the next line start
    // from.
    const double cold = medianMs([&] { lib.rateOneSentence(); }, p.ours, kRepeats);
    const double warmMs = medianMs(nullptr, p.ours, kRepeats);
    const double theirs = medianMs(nullptr, p.theirs, kRepeats);
    // The ratio uses the cold time, the less favourable of the two for the boxes. SQLite at 30 ms
    // against 2 ms cold prints 15.0x, and a value below 1 means SQLite was faster.
    std::printf("  %-42s %7.2f ms %7.2f ms %7.2f ms %7.1fx\n", p.name, cold, warmMs, theirs, theirs / cold);
  }
  std::printf("  (ratio: SQLite time / our time right after a change)\n");
}

// The figures the first screen shows (the goal card: due words and
// sentences, today's reviews, the streak), each the first call after the
// boxes open, as at the application's start.
void printFirstFigures() {
  Library& lib = library();
  auto& storage = StorageService::instance();
  // The order is part of the measurement: the figures run one after another on the same freshly
  // opened boxes, so a later one may profit from what an earlier one read.
  const Query first[] = {
      {"today's reviews", [&] { benchmark::DoNotOptimize(storage.getTodayReviewCount()); }},
      {"streak", [&] { benchmark::DoNotOptimize(storage.getStreak()); }},
      {"due words", [&] { benchmark::DoNotOptimize(storage.getDueWordCount()); }},
      {"due sentences", [&] { benchmark::DoNotOptimize(storage.getDueSentenceCount()); }},
  };
  constexpr int kRepeats = 5;
  std::vector<std::vector<double>> cpu(std::size(first)), allocs(std::size(first));
  std::vector<double> total;
  for (int r = 0; r < kRepeats; ++r) {
    // Closing, opening with a new service and pointing the singleton at its store again drops what
    // the previous pass had in memory. It happens before the first reading, so the opening itself
    // is not in these figures.
    lib.hive->closeAll();
    lib.hive = std::make_unique<HiveLifecycleService>();
    lib.hive->initHive(lib.dir.path());
    StorageService::instance().init(lib.hive->store());
    double sum = 0;
    for (std::size_t i = 0; i < std::size(first); ++i) {
      const bench::Counters k0 = bench::Counters::now();
      const double c0 = threadCpuMs();
      first[i].run();
      const double c = threadCpuMs() - c0;
      cpu[i].push_back(c);
      allocs[i].push_back(static_cast<double>((bench::Counters::now() - k0).allocations));
      sum += c;
    }
    total.push_back(sum);
  }
  std::printf("\nThe first screen's figures, first call after the boxes open (CPU, median of %d opens):\n", kRepeats);
  for (std::size_t i = 0; i < std::size(first); ++i) {
    std::printf("  %-42s %7.2f ms %12.0f allocations\n", first[i].name, median(cpu[i]), median(allocs[i]));
  }
  std::printf("  %-42s %7.2f ms\n", "total", median(total));
}

// Every figure of the screen, each the first call after the boxes open: as
// the application starts (the background read at open, then the figure on
// the user's thread, timed once that read has ended), and with no background
// read (everything on the caller's thread). The background read's own wall
// time is printed beside them: the window is built while it runs.
void printFirstCallsAfterOpen() {
  Library& lib = library();
  auto& storage = StorageService::instance();
  const auto queries = screenQueries();
  constexpr int kRepeats = 3;
  // The same steps as at the start of the library. The providers in lib are not created anew, so
  // the queries go through the existing ones to the reopened boxes.
  auto reopen = [&] {
    lib.hive->closeAll();
    lib.hive = std::make_unique<HiveLifecycleService>();
    lib.hive->initHive(lib.dir.path());
    storage.init(lib.hive->store());
  };
  std::printf("\nEach figure, first call after the boxes open (CPU of the calling thread, median of %d opens):\n",
              kRepeats);
  std::printf("  %-42s %18s %18s %16s\n", "", "after the bg read", "no bg read", "bg read (wall)");
  // Each repeat opens the boxes twice, once per way of measuring, so no figure profits from
  // another query. With 7 queries and 3 repeats that makes 42 opens.
  for (const Query& q : queries) {
    std::vector<double> prepared, alone, background;
    for (int r = 0; r < kRepeats; ++r) {
      reopen();
      // Wall time, because this thread mostly waits for the other one and its CPU clock would show
      // next to nothing of the background read.
      const auto t0 = std::chrono::steady_clock::now();
      storage.prepareFiguresInBackground();
      storage.sentences();  // waits for the background read
      background.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      double c0 = threadCpuMs();
      q.run();
      prepared.push_back(threadCpuMs() - c0);

      // The second opening is needed because the query has just been computed. This time no
      // background read is asked for, so what the figure needs is charged to this thread.
      reopen();
      c0 = threadCpuMs();
      q.run();
      alone.push_back(threadCpuMs() - c0);
    }
    std::printf("  %-42s %15.2f ms %15.2f ms %13.1f ms\n", q.name, median(prepared), median(alone), median(background));
  }
  std::printf("  (goal: the statistics tab's first open under 100 ms in the running application, see app_trace)\n");
}

}  // namespace

// The library is built first, so its own time can be printed and registration finds it ready. The
// printed breakdowns come after the benchmarks and run whatever filter was given on the command
// line. The two that close and reopen the boxes are last.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const auto t0 = std::chrono::steady_clock::now();
  library();
  std::printf("Library generated through the boxes in %.1f s: %d sentences, %d words, %d log entries, %d folders, %d files\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), kSentences, kWords,
              kLogEntries, kFolders, kFiles);
  registerBenchmarks();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printBreakdown();
  printFirstFigures();
  printFirstCallsAfterOpen();
  return 0;
}
