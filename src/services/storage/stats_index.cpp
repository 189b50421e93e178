/*
 * Answers statistics questions such as due items, reviews per day, streaks and file or folder
 * totals from counts and sorted lists held in memory. Each part carries the change stamp of the
 * box it was read from. A figure first waits for the background reading it depends on, then a sync
 * step reads the part again if its stamp differs, and only then are the groups added up.
 * boxWritten() carries small writes straight into the parts and advances their stamps. File totals
 * build on the review and sentence parts, and folder totals on the file totals, so they are synced
 * in that order.
 */
#include "services/storage/stats_index.h"

#include <algorithm>
#include <cstring>

#include "models/record_adapters.h"
#include "services/storage/storage_service.h"

namespace sonavi {

namespace {

// The record behind a box value, when it is of type T.
template <typename T>
const T* peek(const Value& v) {
  if (!v.isObject()) return nullptr;
  const StoredObject* o = v.toObject().get();
  // The type id check is what makes the static cast below valid.
  if (!o || o->typeId() != T::kTypeId) return nullptr;
  return static_cast<const T*>(o);
}

// Plain equality of the UTF-16 units, cheaper than the general comparison
// for the short ids compared once per record.
bool sameText(const QString& a, const QString& b) {
  if (a.size() != b.size()) return false;
  if (a.constData() == b.constData()) return true;  // the store shares repeated texts
  return std::memcmp(a.constData(), b.constData(), static_cast<std::size_t>(a.size()) * sizeof(QChar)) == 0;
}

// Group ids are indexes from 0 up, which leaves negative numbers free: -1 takes every group, and
// -2, which filter() gives for a name without an id, equals none.
bool matches(StatsIndex::GroupFilter filter, std::int32_t group) { return filter == -1 || filter == group; }

void insertSorted(std::vector<std::int64_t>& v, std::int64_t x) { v.insert(std::upper_bound(v.begin(), v.end(), x), x); }

// Takes out one copy only: erasing 5 from 5, 5, 9 leaves 5, 9, because the other 5 belongs to
// another record.
void eraseSorted(std::vector<std::int64_t>& v, std::int64_t x) {
  auto it = std::lower_bound(v.begin(), v.end(), x);
  if (it != v.end() && *it == x) v.erase(it);
}

std::int64_t countBelow(const std::vector<std::int64_t>& v, std::int64_t x) {
  return std::lower_bound(v.begin(), v.end(), x) - v.begin();
}

// The start is inclusive and the end exclusive: in 10, 20, 30 the range 10 to 30 gives 2 - 0 = 2.
// Without the early return a reversed range could give a negative count.
std::int64_t countBetween(const std::vector<std::int64_t>& v, std::int64_t from, std::int64_t to) {
  if (to <= from) return 0;
  return std::lower_bound(v.begin(), v.end(), to) - std::lower_bound(v.begin(), v.end(), from);
}

// Sorts an interval into 0, 1, 2 to 21, or 22 and more days. A negative interval gives -1, which
// addState() leaves uncounted.
int wordState(std::int64_t interval) {
  if (interval == 0) return 0;
  if (interval == 1) return 1;
  if (interval >= 2 && interval <= 21) return 2;
  if (interval >= 22) return 3;
  return -1;
}

// A sentence outside the pool is state 0 whatever its interval. A pooled one with interval 0 fits
// no state, so the four counts can add up to less than the number of sentences.
int sentenceState(bool pooled, std::int64_t interval) {
  if (!pooled) return 0;
  if (interval == 1) return 1;
  if (interval >= 2 && interval <= 21) return 2;
  if (interval >= 22) return 3;
  return -1;
}

void addState(StatsIndex::States& s, int state, int sign) {
  if (state >= 0) s.count[state] += sign;
}

template <typename Group>
Group& groupAt(std::vector<Group>& groups, std::int32_t g) {
  // Ids are shared by all parts, so a part may meet id 3 before 0 to 2; the groups between are
  // created empty. Growing can move the vector, which invalidates references returned earlier.
  if (static_cast<std::size_t>(g) >= groups.size()) groups.resize(static_cast<std::size_t>(g) + 1);
  return groups[static_cast<std::size_t>(g)];
}

// Sums fn(group) over the groups a filter takes.
template <typename Group, typename Fn>
std::int64_t sumGroups(const std::vector<Group>& groups, StatsIndex::GroupFilter filter, Fn fn) {
  if (filter == -2) return 0;
  std::int64_t n = 0;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (matches(filter, static_cast<std::int32_t>(i))) n += fn(groups[i]);
  }
  return n;
}

}  // namespace

StatsIndex::StatsIndex(const StorageService& storage) : _storage(storage) {}

// The threads work on this object's members, and destroying a std::thread that is still joinable
// terminates the process.
StatsIndex::~StatsIndex() { settle(); }

namespace {
// True on the thread that reads the parts in the background: its own reach
// for the boxes must not wait for itself.
thread_local bool onPreparingThread = false;
}  // namespace

// Starts one thread for the log and one for words and sentences; they fill separate parts, and
// intern() guards the group names they share. An earlier run is joined first, since assigning to a
// joinable std::thread terminates the process.
void StatsIndex::prepareInBackground() {
  settle();
  _busy.store(true, std::memory_order_release);
  // A record that cannot be read leaves its part to be read again when a
  // figure is asked for, and the error reaches the one who asked.
  // The reviews per sentence and per file are read here too: the first
  // statistics screen must not walk the whole log on the user's thread.
  // The thread that ends last joins the two parts into the file figures.
  _preparingLeft.store(2, std::memory_order_release);
  {
    std::lock_guard lock(_firstLock);
    _firstLeft = 2;
    _firstFailed = false;
  }
  const auto joinParts = [this] {
    // fetch_sub returns the count before the subtraction: the first thread to finish sees 2 and
    // leaves, the second sees 1 and goes on. The memory order lets it see what the other thread
    // wrote.
    if (_preparingLeft.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    try {
      syncFileReviews();
    } catch (...) {
      _fileReviews = FileReviewPart();
    }
  };
  // The days of the log, the words and the sentences are the first stage:
  // the first screen's figures wait only for it. The reviews per sentence
  // (only the statistics tab's file figures need them) follow on the log's
  // thread, and whoever reaches for the log box or for those figures waits
  // for them too.
  _preparingLog = std::thread([this, joinParts] {
    onPreparingThread = true;
    bool days = false;
    try {
      syncLog();
      days = true;
    } catch (...) {
      _log = LogPart();
    }
    // Reported after a failure too: settleFirst() waits for the count to reach 0 and would
    // otherwise never return.
    firstPartDone(days);
    if (days) {
      if (holdSentenceReviewsForTest) holdSentenceReviewsForTest();
      try {
        syncSentenceReviews();
      } catch (...) {
        _sentenceReviews = SentenceReviewPart();
      }
    }
    joinParts();
  });
  _preparingItems = std::thread([this, joinParts] {
    onPreparingThread = true;
    bool read = false;
    try {
      syncWords();
      syncSentences();
      read = true;
    } catch (...) {
      _words = WordPart();
      _sentences = SentencePart();
    }
    firstPartDone(read);
    joinParts();
  });
}

std::function<void()> StatsIndex::holdSentenceReviewsForTest;

void StatsIndex::firstPartDone(bool read) {
  std::lock_guard lock(_firstLock);
  if (!read) _firstFailed = true;
  if (--_firstLeft == 0) _firstDone.notify_all();
}

// Waits for the days of the log, the words and the sentences, but not for the reviews per
// sentence. A figure that calls only this must keep to _log, _words and _sentences, because
// _sentenceReviews and _fileReviews may still be filling.
void StatsIndex::settleFirst() {
  if (!_busy.load(std::memory_order_acquire) || onPreparingThread) return;
  bool failed = false;
  {
    std::unique_lock lock(_firstLock);
    _firstDone.wait(lock, [this] { return _firstLeft == 0; });
    failed = _firstFailed;
  }
  // A part that could not be read is read again by the figure that needs it,
  // which must not run beside the reading that is still going on.
  if (failed) settle();
}

Box& StatsIndex::logBox() const { return *StorageService::checked(_storage._reviewHistory); }
Box& StatsIndex::wordBox() const { return *StorageService::checked(_storage._words); }
Box& StatsIndex::sentenceBox() const { return *StorageService::checked(_storage._sentences); }

// Waits for both threads to end. When two callers arrive together, the second waits for the lock
// and then finds nothing joinable. _busy is cleared after the joins, so whoever reads false also
// sees the finished parts.
void StatsIndex::settle() {
  if (!_busy.load(std::memory_order_acquire) || onPreparingThread) return;
  std::lock_guard lock(_settling);
  if (_preparingLog.joinable()) _preparingLog.join();
  if (_preparingItems.joinable()) _preparingItems.join();
  _busy.store(false, std::memory_order_release);
}

// From here on writes arrive at boxWritten(). Without that the sync steps would still notice a
// changed stamp, but would read the whole part again after each write.
void StatsIndex::attach() {
  settle();
  for (Box* b : {&logBox(), &wordBox(), &sentenceBox()}) b->addObserver(this);
}

// Gives a group name its id, the position in _groupNames. The caller's cache is tried first,
// starting with the last hit, so that a walk over many records rarely needs the lock.
std::int32_t StatsIndex::intern(const QString& g, GroupCache& cache) {
  if (cache.last < cache.seen.size() && sameText(cache.seen[cache.last].first, g)) return cache.seen[cache.last].second;
  for (std::size_t i = 0; i < cache.seen.size(); ++i) {
    if (sameText(cache.seen[i].first, g)) {
      cache.last = i;
      return cache.seen[i].second;
    }
  }
  std::int32_t id = -1;
  {
    // The shared list is searched under the lock, because the other thread may have added the name
    // already, and one name must have one id across all parts.
    std::lock_guard lock(_groupsLock);
    for (std::size_t i = 0; i < _groupNames.size() && id < 0; ++i) {
      if (sameText(_groupNames[i], g)) id = static_cast<std::int32_t>(i);
    }
    if (id < 0) {
      _groupNames.push_back(g);
      id = static_cast<std::int32_t>(_groupNames.size() - 1);
    }
  }
  cache.seen.emplace_back(g, id);
  cache.last = cache.seen.size() - 1;
  return id;
}

StatsIndex::GroupFilter StatsIndex::filter(const std::optional<QString>& g) const {
  if (!g) return -1;
  // Called once the parts are in step: no thread adds names now.
  for (std::size_t i = 0; i < _groupNames.size(); ++i) {
    if (_groupNames[i] == *g) return static_cast<std::int32_t>(i);
  }
  return -2;
}

// ---- following writes ----

bool StatsIndex::fileReviewsFollow(std::uint64_t logStamp, std::uint64_t sentenceStamp) const {
  return _fileReviews.logStamp == logStamp && _fileReviews.sentenceStamp == sentenceStamp;
}

// Carries a write into the parts without reading the whole box again. This works only for a part
// whose stamp equals stampBefore; one that lags has missed an earlier change, so it keeps its old
// stamp and the next sync step reads it whole. The same happens after a write larger than
// kLargestIncrementalWrite.
void StatsIndex::boxWritten(const Box& box, std::uint64_t stampBefore, const std::vector<BoxWrite>& writes) {
  settle();
  const bool small = writes.size() <= kLargestIncrementalWrite;
  if (&box == &logBox()) {
    const bool days = small && _log.stamp == stampBefore && _log.utcOffset == LocalDays::currentUtcOffsetSeconds();
    const bool sentences = small && _sentenceReviews.stamp == stampBefore;
    // The log parts hold counts and no row per record, so the old day or sentence of a replaced
    // record cannot be taken off again. Words and sentences keep rows for that.
    const bool onlyNew = std::none_of(writes.begin(), writes.end(), [](const BoxWrite& w) { return w.replaced; });
    if ((!days && !sentences) || !onlyNew) return;  // read again at the next figure
    // Worked out before the loop, because the stamps it compares move below.
    const bool live = sentences && fileReviewsFollow(_sentenceReviews.stamp, _sentences.stamp);
    for (const BoxWrite& w : writes) {
      const ReviewHistory* h = peek<ReviewHistory>(box.get(w.key));
      if (!h || h->isDeleted) continue;
      if (days) ++groupAt(_log.perDay, intern(h->groupId))[static_cast<std::int32_t>(_days.dayOf(h->reviewedAt.micros))];
      if (sentences && h->itemType == QLatin1String("sentence")) addSentenceReview(h->itemId, live);
    }
    if (days) _log.stamp = box.changeStamp();
    if (sentences) _sentenceReviews.stamp = box.changeStamp();
    if (live) _fileReviews.logStamp = _sentenceReviews.stamp;
  } else if (&box == &wordBox() && _words.stamp == stampBefore && small) {
    for (const BoxWrite& w : writes) {
      // The old row goes first and a new one is added only if the record still counts, so edits,
      // removals and records marked deleted share this path.
      removeWordRow(w.key);
      const Word* word = peek<Word>(box.get(w.key));
      if (word && !word->isDeleted) addWordRow(w.key, {word->nextReview.micros, word->interval, intern(word->groupId)});
    }
    _words.stamp = box.changeStamp();
  } else if (&box == &sentenceBox() && _sentences.stamp == stampBefore && small) {
    const bool live = fileReviewsFollow(_sentenceReviews.stamp, _sentences.stamp);
    for (const BoxWrite& w : writes) {
      removeSentenceRow(w.key, live);
      const Sentence* x = peek<Sentence>(box.get(w.key));
      if (!x || x->isDeleted) continue;
      // A missing nextReview is stored as 0 and told apart by hasNextReview, since 0 is itself an
      // instant. fileSlot() has made the file's entry by the time addSentenceRow() indexes it.
      addSentenceRow(w.key,
                     {x->nextReview ? x->nextReview->micros : 0, x->interval, intern(x->groupId),
                      fileSlot(x->audioFileId), x->nextReview.has_value(), x->inReviewPool},
                     live);
    }
    _sentences.stamp = box.changeStamp();
    if (live) _fileReviews.sentenceStamp = _sentences.stamp;
  }
}

// The count is kept even when the sentence has no row; addSentenceRow() picks it up if the
// sentence comes later. With live file figures and a row, the file's total grows by 1 as well.
void StatsIndex::addSentenceReview(const QString& sentenceId, bool fileReviewsLive) {
  ++_sentenceReviews.reviews[sentenceId];
  if (fileReviewsLive) {
    auto it = _sentences.rows.constFind(sentenceId);
    if (it != _sentences.rows.constEnd()) countSentenceReviews(*it, 1, 1);
  }
}

void StatsIndex::addWordRow(const QString& key, const WordRow& row) {
  WordGroup& g = groupAt(_words.groups, row.group);
  insertSorted(g.nextReviews, row.nextReview);
  addState(g.states, wordState(row.interval), 1);
  ++g.count;
  _words.rows.insert(key, row);
}

// Works from the stored row, not the record: the box already holds the new values, and erasing by
// a changed nextReview would miss the old entry.
void StatsIndex::removeWordRow(const QString& key) {
  auto it = _words.rows.find(key);
  if (it == _words.rows.end()) return;
  WordGroup& g = _words.groups[static_cast<std::size_t>(it->group)];
  eraseSorted(g.nextReviews, it->nextReview);
  addState(g.states, wordState(it->interval), -1);
  --g.count;
  _words.rows.erase(it);
}

// A slot stays, with counts of 0, when its last sentence goes, because rows and review totals
// refer to files by slot number. Reading the part whole starts the numbering again.
std::int32_t StatsIndex::fileSlot(const QString& audioFileId) {
  // Sentences of one file mostly come one after the other.
  if (!_sentences.files.empty() && sameText(_sentences.files.back().id, audioFileId)) {
    return static_cast<std::int32_t>(_sentences.files.size() - 1);
  }
  auto it = _sentences.fileIndex.constFind(audioFileId);
  if (it != _sentences.fileIndex.constEnd()) return *it;
  _sentences.files.push_back({audioFileId});
  const auto slot = static_cast<std::int32_t>(_sentences.files.size() - 1);
  _sentences.fileIndex.insert(audioFileId, slot);
  return slot;
}

// Removing a pooled sentence with 5 reviews (sign -1) lowers both totals of its file by 5. The
// totals grow on demand, as a write can bring a file that had no slot when they were built.
void StatsIndex::countSentenceReviews(const SentenceRow& row, std::int64_t reviews, int sign) {
  const auto f = static_cast<std::size_t>(row.file);
  if (_fileReviews.reviewsOfAll.size() <= f) {
    _fileReviews.reviewsOfAll.resize(f + 1, 0);
    _fileReviews.reviewsOfPooled.resize(f + 1, 0);
  }
  _fileReviews.reviewsOfAll[f] += sign * reviews;
  if (row.pooled) _fileReviews.reviewsOfPooled[f] += sign * reviews;
}

// A pooled sentence with a date and an interval of 30 enters both date lists, counts in state 3
// and raises all three counts of its file. A pooled one without a date has no place in the lists
// and goes into pooledUnscheduled.
void StatsIndex::addSentenceRow(const QString& key, const SentenceRow& row, bool fileReviewsLive) {
  SentenceGroup& g = groupAt(_sentences.groups, row.group);
  if (row.hasNextReview) {
    insertSorted(g.nextReviews, row.nextReview);
    if (row.pooled) insertSorted(g.pooledNextReviews, row.nextReview);
  } else if (row.pooled) {
    ++g.pooledUnscheduled;
  }
  addState(g.states, sentenceState(row.pooled, row.interval), 1);
  ++g.count;
  FileSlot& file = _sentences.files[static_cast<std::size_t>(row.file)];
  file.keys.insert(std::lower_bound(file.keys.begin(), file.keys.end(), key), key);
  ++file.sentences;
  if (row.pooled) {
    ++file.pooled;
    if (row.interval >= 22) ++file.pooledMature;
  }
  if (fileReviewsLive) countSentenceReviews(row, _sentenceReviews.reviews.value(key, 0), 1);
  _sentences.rows.insert(key, row);
}

// Takes off what addSentenceRow() added, under the same conditions and from the stored row. A
// figure added there needs its counterpart here, or the counts drift with every edit.
void StatsIndex::removeSentenceRow(const QString& key, bool fileReviewsLive) {
  auto it = _sentences.rows.find(key);
  if (it == _sentences.rows.end()) return;
  const SentenceRow row = *it;
  SentenceGroup& g = _sentences.groups[static_cast<std::size_t>(row.group)];
  if (row.hasNextReview) {
    eraseSorted(g.nextReviews, row.nextReview);
    if (row.pooled) eraseSorted(g.pooledNextReviews, row.nextReview);
  } else if (row.pooled) {
    --g.pooledUnscheduled;
  }
  addState(g.states, sentenceState(row.pooled, row.interval), -1);
  --g.count;
  FileSlot& file = _sentences.files[static_cast<std::size_t>(row.file)];
  if (auto k = std::lower_bound(file.keys.begin(), file.keys.end(), key); k != file.keys.end() && *k == key) {
    file.keys.erase(k);
  }
  --file.sentences;
  if (row.pooled) {
    --file.pooled;
    if (row.interval >= 22) --file.pooledMature;
  }
  if (fileReviewsLive) countSentenceReviews(row, _sentenceReviews.reviews.value(key, 0), -1);
  _sentences.rows.erase(it);
}

// ---- reading a part again ----

void StatsIndex::syncLog() {
  const Box& box = logBox();
  const std::int64_t offset = LocalDays::currentUtcOffsetSeconds();
  if (_log.stamp == box.changeStamp() && _log.utcOffset == offset) return;
  // A different offset moves the borders of local days, so the kept day starts are dropped and the
  // log is dated again: a review at 23:30 UTC lies on that date at offset 0, but on the next one
  // at 3600 seconds.
  if (_log.utcOffset != offset) _days = LocalDays();
  _log = LogPart();
  _log.utcOffset = offset;
  static const std::uint64_t kFields = fieldsNamed<ReviewHistory>({"isDeleted", "reviewedAt", "groupId"});
  GroupCache groups;  // this part may be read beside another
  box.forEachPartly<ReviewHistory>(kFields, [&](const EntryKey&, const ReviewHistory& h) {
    if (h.isDeleted) return;
    ++groupAt(_log.perDay, intern(h.groupId, groups))[static_cast<std::int32_t>(_days.dayOf(h.reviewedAt.micros))];
  });
  // Stored last, so that a walk that throws halfway does not mark a half-filled part as read. The
  // other sync steps do the same.
  _log.stamp = box.changeStamp();
}

void StatsIndex::syncSentenceReviews() {
  const Box& box = logBox();
  if (_sentenceReviews.stamp == box.changeStamp()) return;
  _sentenceReviews = SentenceReviewPart();
  _sentenceReviews.reviews.reserve(static_cast<qsizetype>(sentenceBox().length()));
  const QString sentenceType = QStringLiteral("sentence");
  static const std::uint64_t kFields = fieldsNamed<ReviewHistory>({"isDeleted", "itemType", "itemId"});
  box.forEachPartly<ReviewHistory>(kFields, [&](const EntryKey&, const ReviewHistory& h) {
    if (!h.isDeleted && sameText(h.itemType, sentenceType)) ++_sentenceReviews.reviews[h.itemId];
  });
  _sentenceReviews.stamp = box.changeStamp();
}

void StatsIndex::syncWords() {
  const Box& box = wordBox();
  if (_words.stamp == box.changeStamp()) return;
  _words = WordPart();
  _words.rows.reserve(static_cast<qsizetype>(box.length()));
  // Rows are gathered per group first and each list sorted once.
  static const std::uint64_t kFields = fieldsNamed<Word>({"isDeleted", "nextReview", "interval", "groupId"});
  GroupCache groups;  // this part may be read beside another
  box.forEachPartly<Word>(kFields, [&](const EntryKey& key, const Word& word) {
    const Word* w = &word;
    if (w->isDeleted) return;
    const WordRow row{w->nextReview.micros, w->interval, intern(w->groupId, groups)};
    WordGroup& g = groupAt(_words.groups, row.group);
    g.nextReviews.push_back(row.nextReview);
    addState(g.states, wordState(row.interval), 1);
    ++g.count;
    _words.rows.insert(key.text(), row);
  });
  for (auto& g : _words.groups) {
    std::sort(g.nextReviews.begin(), g.nextReviews.end());
    g.nextReviews.shrink_to_fit();
  }
  _words.stamp = box.changeStamp();
}

// Must count each record as addSentenceRow() does, so a change to one belongs in the other. Here
// dates are appended and sorted at the end, which saves shifting a list for every record.
void StatsIndex::syncSentences() {
  const Box& box = sentenceBox();
  if (_sentences.stamp == box.changeStamp()) return;
  _sentences = SentencePart();
  _sentences.rows.reserve(static_cast<qsizetype>(box.length()));
  static const std::uint64_t kFields =
      fieldsNamed<Sentence>({"isDeleted", "nextReview", "interval", "groupId", "audioFileId", "inReviewPool"});
  GroupCache groups;  // this part may be read beside another
  box.forEachPartly<Sentence>(kFields, [&](const EntryKey& key, const Sentence& sentence) {
    const Sentence* x = &sentence;
    if (x->isDeleted) return;
    const SentenceRow row{x->nextReview ? x->nextReview->micros : 0, x->interval, intern(x->groupId, groups),
                          fileSlot(x->audioFileId), x->nextReview.has_value(), x->inReviewPool};
    SentenceGroup& g = groupAt(_sentences.groups, row.group);
    if (row.hasNextReview) {
      g.nextReviews.push_back(row.nextReview);
      if (row.pooled) g.pooledNextReviews.push_back(row.nextReview);
    } else if (row.pooled) {
      ++g.pooledUnscheduled;
    }
    addState(g.states, sentenceState(row.pooled, row.interval), 1);
    ++g.count;
    FileSlot& file = _sentences.files[static_cast<std::size_t>(row.file)];
    const QString text = key.text();
    file.keys.push_back(text);  // the walk goes in key order
    ++file.sentences;
    if (row.pooled) {
      ++file.pooled;
      if (row.interval >= 22) ++file.pooledMature;
    }
    _sentences.rows.insert(text, row);
  });
  for (auto& g : _sentences.groups) {
    std::sort(g.nextReviews.begin(), g.nextReviews.end());
    std::sort(g.pooledNextReviews.begin(), g.pooledNextReviews.end());
    g.nextReviews.shrink_to_fit();
    g.pooledNextReviews.shrink_to_fit();
  }
  for (auto& f : _sentences.files) f.keys.shrink_to_fit();
  _sentences.stamp = box.changeStamp();
}

void StatsIndex::syncFileReviews() {
  syncSentenceReviews();
  syncSentences();
  if (fileReviewsFollow(_sentenceReviews.stamp, _sentences.stamp)) return;
  _fileReviews = FileReviewPart();
  _fileReviews.reviewsOfAll.assign(_sentences.files.size(), 0);
  _fileReviews.reviewsOfPooled.assign(_sentences.files.size(), 0);
  for (auto it = _sentenceReviews.reviews.begin(); it != _sentenceReviews.reviews.end(); ++it) {
    auto s = _sentences.rows.constFind(it.key());
    // Reviews of a sentence without a row, such as a deleted one, have no file to count for.
    if (s == _sentences.rows.constEnd()) continue;
    countSentenceReviews(*s, it.value(), 1);
    // The log's copy of a sentence id gives way to the sentence part's
    // (the same text, so the hash and its order stay as they are): each id
    // is then held once instead of twice.
    if (!it.key().isSharedWith(s.key())) const_cast<QString&>(it.key()) = s.key();
  }
  _fileReviews.logStamp = _sentenceReviews.stamp;
  _fileReviews.sentenceStamp = _sentences.stamp;
}

// Folder totals are built whole when the audio files, the sentences or the log have changed, as
// boxWritten() does not carry writes into them.
void StatsIndex::syncFolders() {
  syncFileReviews();
  const Box& files = _storage.audioFiles();
  if (_folders.audioFilesStamp == files.changeStamp() && _folders.sentenceStamp == _sentences.stamp &&
      _folders.fileReviewLogStamp == _fileReviews.logStamp) {
    return;
  }
  _folders = FolderPart();
  files.forEach([&](const EntryKey&, const Value& v) {
    const AudioFile* file = peek<AudioFile>(v);
    if (!file || file->isDeleted) return;
    FolderFigures& folder = _folders.byFolder[file->folderId];
    ++folder.audioCount;
    const FileFigures f = fileFigures(file->id);
    folder.totalSentences += f.sentences;
    folder.reviewedSentences += f.pooled;
    folder.reviewCount += f.reviewsOfAll;
  });
  _folders.audioFilesStamp = files.changeStamp();
  _folders.sentenceStamp = _sentences.stamp;
  _folders.fileReviewLogStamp = _fileReviews.logStamp;
}

// ---- figures ----

std::int64_t StatsIndex::reviewsOn(std::int32_t day, GroupFilter g) const {
  return sumGroups(_log.perDay, g, [day](const QHash<std::int32_t, std::int64_t>& d) { return d.value(day, 0); });
}

std::int64_t StatsIndex::reviewsOnDay(std::int64_t julianDay, const std::optional<QString>& group) {
  settleFirst();
  syncLog();
  return reviewsOn(static_cast<std::int32_t>(julianDay), filter(group));
}

// The log is brought in step once per figure: finding out whether it is
// asks the system for the zone's offset, which costs more than a day's count.
std::vector<std::int64_t> StatsIndex::reviewsOnDays(std::int64_t first, int n, const std::optional<QString>& group) {
  settleFirst();
  syncLog();
  const GroupFilter g = filter(group);
  std::vector<std::int64_t> out(static_cast<std::size_t>(std::max(n, 0)), 0);
  for (int i = 0; i < n; ++i) out[static_cast<std::size_t>(i)] = reviewsOn(static_cast<std::int32_t>(first + i), g);
  return out;
}

std::int64_t StatsIndex::streak(const std::optional<QString>& group) {
  settleFirst();
  syncLog();
  const GroupFilter g = filter(group);
  // Asked after syncLog(), which renews _days when the zone's offset has changed.
  const std::int64_t today = _days.today();
  // Today, or yesterday when today has no review yet; then one calendar day
  // back at a time.
  std::int64_t day = reviewsOn(static_cast<std::int32_t>(today), g) > 0 ? today : today - 1;
  std::int64_t n = 0;
  // With no review today, reviews on the two days before and none on the third, the walk starts at
  // yesterday and gives 2. Without one today or yesterday it gives 0.
  while (reviewsOn(static_cast<std::int32_t>(day), g) > 0) {
    ++n;
    --day;
  }
  return n;
}

std::int64_t StatsIndex::dueWords(const std::optional<QString>& group, std::int64_t now) {
  settleFirst();
  syncWords();
  const GroupFilter g = filter(group);
  return sumGroups(_words.groups, g, [now](const WordGroup& w) { return countBelow(w.nextReviews, now); });
}

std::int64_t StatsIndex::dueSentences(const std::optional<QString>& group, std::int64_t now) {
  settleFirst();
  syncSentences();
  const GroupFilter g = filter(group);
  // Two kinds are due: a date strictly before now, in the pool or not, and a pooled sentence
  // without a date. Three past dates and two undated sentences give 5.
  return sumGroups(_sentences.groups, g,
                   [now](const SentenceGroup& s) { return countBelow(s.nextReviews, now) + s.pooledUnscheduled; });
}

StatsIndex::States StatsIndex::wordStates(const std::optional<QString>& group) {
  settleFirst();
  syncWords();
  const GroupFilter g = filter(group);
  States out;
  for (int i = 0; i < 4; ++i) {
    out.count[i] = sumGroups(_words.groups, g, [i](const WordGroup& w) { return w.states.count[i]; });
  }
  return out;
}

StatsIndex::States StatsIndex::sentenceStates(const std::optional<QString>& group) {
  settleFirst();
  syncSentences();
  const GroupFilter g = filter(group);
  States out;
  for (int i = 0; i < 4; ++i) {
    out.count[i] = sumGroups(_sentences.groups, g, [i](const SentenceGroup& s) { return s.states.count[i]; });
  }
  return out;
}

// Sentences count only while in the pool, and undated ones not at all. The end is exclusive, so
// neighbouring ranges do not count an item twice.
std::int64_t StatsIndex::scheduledBetween(const std::optional<QString>& group, std::int64_t from, std::int64_t to) {
  settleFirst();
  syncWords();
  syncSentences();
  const GroupFilter g = filter(group);
  return sumGroups(_words.groups, g, [&](const WordGroup& w) { return countBetween(w.nextReviews, from, to); }) +
         sumGroups(_sentences.groups, g,
                   [&](const SentenceGroup& s) { return countBetween(s.pooledNextReviews, from, to); });
}

std::int64_t StatsIndex::wordCount(const std::optional<QString>& group) {
  settleFirst();
  syncWords();
  const GroupFilter g = filter(group);
  return sumGroups(_words.groups, g, [](const WordGroup& w) { return w.count; });
}

std::int64_t StatsIndex::sentenceCount(const std::optional<QString>& group) {
  settleFirst();
  syncSentences();
  const GroupFilter g = filter(group);
  return sumGroups(_sentences.groups, g, [](const SentenceGroup& s) { return s.count; });
}

StatsIndex::FileFigures StatsIndex::fileFigures(const QString& audioFileId) {
  // settleFirst() would not be enough here, because the reviews per sentence are read after the
  // first stage.
  settle();
  syncFileReviews();
  FileFigures out;
  auto it = _sentences.fileIndex.constFind(audioFileId);
  if (it == _sentences.fileIndex.constEnd()) return out;
  const auto f = static_cast<std::size_t>(*it);
  const FileSlot& slot = _sentences.files[f];
  out.sentences = slot.sentences;
  out.pooled = slot.pooled;
  out.pooledMature = slot.pooledMature;
  if (f < _fileReviews.reviewsOfAll.size()) {
    out.reviewsOfAll = _fileReviews.reviewsOfAll[f];
    out.reviewsOfPooled = _fileReviews.reviewsOfPooled[f];
  }
  return out;
}

std::vector<QString> StatsIndex::sentenceKeysOfFile(const QString& audioFileId) {
  settleFirst();
  syncSentences();
  auto it = _sentences.fileIndex.constFind(audioFileId);
  if (it == _sentences.fileIndex.constEnd()) return {};
  return _sentences.files[static_cast<std::size_t>(*it)].keys;
}

StatsIndex::FolderFigures StatsIndex::folderFigures(const QString& folderId) {
  settle();
  syncFolders();
  return _folders.byFolder.value(folderId);
}

}  // namespace sonavi
