// The large library the benchmarks measure on: 100,000 sentences, 20,000
// words, 300,000 review log entries, 50 folders, 500 audio files.
#pragma once

#include <QStringList>
#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "services/review/review_algorithm.h"
#include "services/storage/storage_service.h"
#include "store/box.h"

namespace sonavi::bench {

// Base sizes for a scale of 1. generate() multiplies each by scale in int arithmetic, so at
// 300,000 log entries the scale can go up to 7158 before the product overflows. Links between
// records use the scaled sizes too, so the ratios (200 sentences per file, 10 files per folder)
// hold at any scale.
constexpr int kFolders = 50;
constexpr int kFiles = 500;
constexpr int kSentences = 100000;
constexpr int kWords = 20000;
constexpr int kLogEntries = 300000;
// The group lambda in generate() draws an index from 0 to 3, so its upper bound has to change
// together with this list.
const QStringList kGroups = {QStringLiteral("default"), QStringLiteral("group_1"), QStringLiteral("group_2"),
                             QStringLiteral("group_3")};

// The records of a user with a few years of daily reviews, written through
// the storage service's bound boxes.
struct LargeLibrary {
  std::vector<QString> folderIds;
  std::vector<QString> sentenceIds;
  // The fixed seed makes runs repeat the same draws, as long as the order of the draws stays the
  // same: one more draw anywhere shifts all values after it. Dates are offsets from the current
  // time, so they move with the day of the run.
  std::mt19937 rng{42};
  // Every kind of record times this (10: the 1M-sentence library).
  int scale = 1;

  // Hands the batch to the box in order, at most 10,000 records per putAll, then empties it so
  // that the caller can fill the same vector with the next kind of record. An empty batch writes
  // nothing.
  template <typename Batch>
  static void putInChunks(Box& box, Batch& batch) {
    constexpr std::size_t kChunk = 10000;
    for (std::size_t i = 0; i < batch.size(); i += kChunk) {
      // The last part is cut at the end of the batch: 500 files make one part of 500, 300,000 log
      // entries make 30 full ones.
      std::vector<std::pair<QString, Value>> part(batch.begin() + static_cast<std::ptrdiff_t>(i),
                                                   batch.begin() + static_cast<std::ptrdiff_t>(std::min(batch.size(), i + kChunk)));
      box.putAll(std::move(part));
    }
    batch.clear();
  }

  // Fills the boxes from the top down, because files pick from the folder ids, sentences from the
  // file ids, and log entries from the sentence and word ids collected on the way. The id lists
  // are appended to and never cleared here, so call it once per object.
  void generate() {
    const struct {
      int folders, files, sentences, words, logEntries;
    } n{kFolders * scale, kFiles * scale, kSentences * scale, kWords * scale, kLogEntries * scale};
    auto& s = StorageService::instance();
    const DateTime now = AppDateUtils::now();
    std::uniform_int_distribution<int> pct(0, 99);
    std::uniform_int_distribution<std::int64_t> recent(-400LL * 86400 * 1000000, 0);
    // Microseconds from 30 days back to 60 days ahead, so about a third of the next reviews
    // already lie in the past.
    std::uniform_int_distribution<std::int64_t> ahead(-30LL * 86400 * 1000000, 60LL * 86400 * 1000000);
    const std::int64_t intervals[] = {0, 1, 1, 2, 3, 5, 8, 13, 21, 22, 30, 60, 120};
    auto interval = [&] { return intervals[std::uniform_int_distribution<int>(0, 12)(rng)]; };
    auto group = [&] { return kGroups[std::uniform_int_distribution<int>(0, 3)(rng)]; };

    std::vector<std::pair<QString, Value>> batch;
    for (int i = 0; i < n.folders; ++i) {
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
    for (int i = 0; i < n.files; ++i) {
      auto f = std::make_shared<AudioFile>();
      f->id = QStringLiteral("file-%1").arg(i, 5, 10, QLatin1Char('0'));
      f->folderId = folderIds[static_cast<std::size_t>(i % n.folders)];
      f->filePath = QStringLiteral("/music/%1.mp3").arg(i);
      f->fileName = QStringLiteral("lesson %1.mp3").arg(i);
      f->duration = 600;
      f->createdAt = now;
      // Files go round the folders in turn, so the quotient is the place within the folder: file
      // 123 of 500 lands in folder 23 at position 2.
      f->sortOrder = i / n.folders;
      fileIds.push_back(f->id);
      batch.emplace_back(f->id, Value(f));
    }
    putInChunks(s.audioFiles(), batch);

    for (int i = 0; i < n.sentences; ++i) {
      auto x = std::make_shared<Sentence>();
      x->id = QStringLiteral("s_%1").arg(1700000000000LL + i * 37LL);
      x->audioFileId = fileIds[static_cast<std::size_t>(i % n.files)];
      // Sentences go round the files the same way: with 500 files, sentence 1234 belongs to file
      // 234, is its third, and runs from 2000 to 4500.
      x->startTime = 1000.0 * (i / n.files);
      x->endTime = x->startTime + 2500;
      x->englishText = QStringLiteral("This is sentence number %1 of the library.").arg(i);
      x->chineseText = QStringLiteral("这是第%1句。").arg(i);
      x->inReviewPool = pct(rng) < 60;
      if (x->inReviewPool) {
        // Sentences in the pool get at least 1, although the table can yield 0; words below keep
        // the 0.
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
    for (int i = 0; i < n.words; ++i) {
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
    std::vector<std::int64_t> times(n.logEntries);
    for (auto& t : times) t = recent(rng);
    // Sorted before the loop because entry i takes times[i].
    std::sort(times.begin(), times.end());
    for (int i = 0; i < n.logEntries; ++i) {
      auto h = std::make_shared<ReviewHistory>();
      const bool isWord = pct(rng) < 35;
      h->itemType = isWord ? QStringLiteral("word") : QStringLiteral("sentence");
      h->itemId = isWord ? wordIds[static_cast<std::size_t>(std::uniform_int_distribution<int>(0, n.words - 1)(rng))]
                         : sentenceIds[static_cast<std::size_t>(std::uniform_int_distribution<int>(0, n.sentences - 1)(rng))];
      h->reviewedAt = now.addMicros(times[static_cast<std::size_t>(i)]);
      // Built from the type, time and item id, so those three must be set first.
      h->id = ReviewLog::entryId(h->itemType, h->reviewedAt, h->itemId);
      h->rating = QStringLiteral("good");
      h->intervalBefore = 1;
      h->intervalAfter = 3;
      h->easeFactorBefore = 2.5;
      h->easeFactorAfter = 2.5;
      // Drawn anew, so an entry's group need not be that of its sentence or word.
      h->groupId = group();
      batch.emplace_back(h->id, Value(h));
    }
    putInChunks(s.reviewHistory(), batch);
  }
};

}  // namespace sonavi::bench
