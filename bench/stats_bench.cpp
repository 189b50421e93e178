// What the statistics screen and the review home compute, on a large library
// (100,000 sentences, 20,000 words, 300,000 review log entries, 50 folders,
// 500 audio files) stored through the real boxes in a temporary directory.
//
// "Cold" runs follow a rating (a sentence save and a log write), so nothing
// derived from an earlier call can be reused; "warm" runs repeat the calls
// with the boxes unchanged. After the Google Benchmark table a breakdown per
// query and the total of one full screen are printed (median of 15 runs).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>

#include "providers/stats_provider.h"
#include "providers/word_provider.h"
#include "services/hive_lifecycle_service.h"
#include "services/review_algorithm.h"
#include "services/storage_service.h"
#include "store/box.h"

using namespace sonavi;

namespace {

constexpr int kFolders = 50;
constexpr int kFiles = 500;
constexpr int kSentences = 100000;
constexpr int kWords = 20000;
constexpr int kLogEntries = 300000;
const QStringList kGroups = {QStringLiteral("default"), QStringLiteral("group_1"), QStringLiteral("group_2"),
                             QStringLiteral("group_3")};

struct Library {
  QTemporaryDir dir;
  std::unique_ptr<HiveLifecycleService> hive;
  std::vector<QString> folderIds;
  std::vector<QString> sentenceIds;
  std::unique_ptr<StatsProvider> stats;
  std::unique_ptr<WordProvider> words;
  std::mt19937 rng{42};

  Library() {
    hive = std::make_unique<HiveLifecycleService>();
    hive->initHive(dir.path());
    StorageService::instance().init(hive->store());
    generate();
    // Start as the application does: every record read back from its box file.
    hive->closeAll();
    hive = std::make_unique<HiveLifecycleService>();
    hive->initHive(dir.path());
    StorageService::instance().init(hive->store());
    stats = std::make_unique<StatsProvider>();
    words = std::make_unique<WordProvider>();
  }

  template <typename Batch>
  static void putInChunks(Box& box, Batch& batch) {
    constexpr std::size_t kChunk = 10000;
    for (std::size_t i = 0; i < batch.size(); i += kChunk) {
      std::vector<std::pair<QString, Value>> part(batch.begin() + static_cast<std::ptrdiff_t>(i),
                                                   batch.begin() + static_cast<std::ptrdiff_t>(std::min(batch.size(), i + kChunk)));
      box.putAll(std::move(part));
    }
    batch.clear();
  }

  void generate() {
    auto& s = StorageService::instance();
    const DateTime now = AppDateUtils::now();
    std::uniform_int_distribution<int> pct(0, 99);
    std::uniform_int_distribution<std::int64_t> recent(-400LL * 86400 * 1000000, 0);
    std::uniform_int_distribution<std::int64_t> ahead(-30LL * 86400 * 1000000, 60LL * 86400 * 1000000);
    const std::int64_t intervals[] = {0, 1, 1, 2, 3, 5, 8, 13, 21, 22, 30, 60, 120};
    auto interval = [&] { return intervals[std::uniform_int_distribution<int>(0, 12)(rng)]; };
    auto group = [&] { return kGroups[std::uniform_int_distribution<int>(0, 3)(rng)]; };

    std::vector<std::pair<QString, Value>> batch;
    for (int i = 0; i < kFolders; ++i) {
      auto f = std::make_shared<Folder>();
      f->id = QStringLiteral("folder-%1").arg(i, 4, 10, QLatin1Char('0'));
      f->name = QStringLiteral("目录 %1").arg(i);
      f->createdAt = now;
      f->sortOrder = i;
      folderIds.push_back(f->id);
      batch.emplace_back(f->id, Value(f));
    }
    putInChunks(s.folders(), batch);

    std::vector<QString> fileIds;
    for (int i = 0; i < kFiles; ++i) {
      auto f = std::make_shared<AudioFile>();
      f->id = QStringLiteral("file-%1").arg(i, 5, 10, QLatin1Char('0'));
      f->folderId = folderIds[static_cast<std::size_t>(i % kFolders)];
      f->filePath = QStringLiteral("/music/%1.mp3").arg(i);
      f->fileName = QStringLiteral("lesson %1.mp3").arg(i);
      f->duration = 600;
      f->createdAt = now;
      f->sortOrder = i / kFolders;
      fileIds.push_back(f->id);
      batch.emplace_back(f->id, Value(f));
    }
    putInChunks(s.audioFiles(), batch);

    for (int i = 0; i < kSentences; ++i) {
      auto x = std::make_shared<Sentence>();
      x->id = QStringLiteral("s_%1").arg(1700000000000LL + i * 37LL);
      x->audioFileId = fileIds[static_cast<std::size_t>(i % kFiles)];
      x->startTime = 1000.0 * (i / kFiles);
      x->endTime = x->startTime + 2500;
      x->englishText = QStringLiteral("This is sentence number %1 of the library.").arg(i);
      x->chineseText = QStringLiteral("这是第%1句。").arg(i);
      x->inReviewPool = pct(rng) < 60;
      if (x->inReviewPool) {
        x->interval = std::max<std::int64_t>(1, interval());
        x->nextReview = now.addMicros(ahead(rng));
      }
      x->groupId = group();
      x->isDeleted = pct(rng) < 3;
      sentenceIds.push_back(x->id);
      batch.emplace_back(x->id, Value(x));
    }
    putInChunks(s.sentences(), batch);

    std::vector<QString> wordIds;
    for (int i = 0; i < kWords; ++i) {
      auto w = std::make_shared<Word>();
      w->word = QStringLiteral("word%1").arg(i);
      w->interval = interval();
      w->easeFactor = 2.5;
      w->nextReview = now.addMicros(ahead(rng));
      w->groupId = group();
      w->isDeleted = pct(rng) < 3;
      wordIds.push_back(w->word);
      batch.emplace_back(w->word, Value(w));
    }
    putInChunks(s.words(), batch);

    // Reviews are logged as they happen: in time order.
    std::vector<std::int64_t> times(kLogEntries);
    for (auto& t : times) t = recent(rng);
    std::sort(times.begin(), times.end());
    for (int i = 0; i < kLogEntries; ++i) {
      auto h = std::make_shared<ReviewHistory>();
      const bool isWord = pct(rng) < 35;
      h->itemType = isWord ? QStringLiteral("word") : QStringLiteral("sentence");
      h->itemId = isWord ? wordIds[static_cast<std::size_t>(std::uniform_int_distribution<int>(0, kWords - 1)(rng))]
                         : sentenceIds[static_cast<std::size_t>(std::uniform_int_distribution<int>(0, kSentences - 1)(rng))];
      h->reviewedAt = now.addMicros(times[static_cast<std::size_t>(i)]);
      h->id = ReviewLog::entryId(h->itemType, h->reviewedAt, h->itemId);
      h->rating = QStringLiteral("good");
      h->intervalBefore = 1;
      h->intervalAfter = 3;
      h->easeFactorBefore = 2.5;
      h->easeFactorAfter = 2.5;
      h->groupId = group();
      batch.emplace_back(h->id, Value(h));
    }
    putInChunks(s.reviewHistory(), batch);
  }

  // A rating as the review screen records it: the sentence and the log change.
  void rateOneSentence() {
    auto& s = StorageService::instance();
    const QString& id = sentenceIds[std::uniform_int_distribution<std::size_t>(0, sentenceIds.size() - 1)(rng)];
    if (auto x = s.getSentenceById(id); x && !x->isDeleted) ReviewLog::recordSentenceRating(x, ReviewRating::good);
    else s.sentences().put(QStringLiteral("s_bench_touch"), Value(std::make_shared<Sentence>()));
  }
};

Library& library() {
  static Library lib;
  return lib;
}

// One screen's worth of calls, by name.
struct Query {
  const char* name;
  std::function<void()> run;
};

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
         for (const auto& f : lib.folderIds) benchmark::DoNotOptimize(lib.stats->getFolderStats(f));
       }},
      {"file stats lists, all 50 folders",
       [&] {
         for (const auto& f : lib.folderIds) benchmark::DoNotOptimize(lib.stats->getAudioFileStatsList(f));
       }},
      {"review home: due words + due sentences",
       [&] {
         const QString g = QStringLiteral("default");
         std::size_t n = 0;
         for (const auto& w : lib.words->dueWords()) n += w->groupId == g ? 1 : 0;
         benchmark::DoNotOptimize(n);
         benchmark::DoNotOptimize(storage.getDueSentences(g));
       }},
  };
}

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
  library();
  const Box& b = (StorageService::instance().*box)();
  for (auto _ : state) {
    std::int64_t sum = 0;
    b.forEach([&](const BoxKey&, const Value& v) {
      if (auto* r = dynamic_cast<const T*>(v.toObject().get())) sum += field(*r);
    });
    benchmark::DoNotOptimize(sum);
  }
}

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
    for (bool cold : {true, false}) {
      const std::string name = std::string("Stats/") + queries[i].name + (cold ? "/cold" : "/warm");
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

double medianMs(const std::function<void()>& before, const std::function<void()>& run, int repeats) {
  std::vector<double> times;
  for (int i = 0; i < repeats; ++i) {
    if (before) before();
    const auto t0 = std::chrono::steady_clock::now();
    run();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// One full screen after a rating, query by query, so the breakdown adds up
// to the total the user waits for.
void printBreakdown() {
  Library& lib = library();
  const auto queries = screenQueries();
  constexpr int kRepeats = 15;
  std::vector<std::vector<double>> perQuery(queries.size());
  std::vector<double> totals;
  for (int r = 0; r < kRepeats; ++r) {
    lib.rateOneSentence();
    double total = 0;
    for (std::size_t i = 0; i < queries.size(); ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      queries[i].run();
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      perQuery[i].push_back(ms);
      total += ms;
    }
    totals.push_back(total);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::printf("\nOne full statistics screen + review home after a rating (median of %d runs):\n", kRepeats);
  for (std::size_t i = 0; i < queries.size(); ++i) std::printf("  %-42s %8.2f ms\n", queries[i].name, median(perQuery[i]));
  std::printf("  %-42s %8.2f ms (goal: under 30 ms)\n", "total", median(totals));
  const double warm = medianMs(nullptr, [&] { for (const auto& q : queries) q.run(); }, kRepeats);
  std::printf("  %-42s %8.2f ms\n", "total, boxes unchanged since the last call", warm);
}

}  // namespace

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
  return 0;
}
