/*
 * Keeps the application's records in the boxes of one store and gives the rest of the program
 * typed calls to read, change and delete them. init() must run first: it binds the boxes, attaches
 * the statistics index and the change tracking, and drops the sync watermarks when either may have
 * missed something. After that, a typical change fetches a record, alters its fields, gives it a
 * new updatedAt and saves it. Folders, audio files, sentences and words are deleted by a flag, so
 * lists filter on it while lookups by key still return such records. The settings are served from
 * one cached object shared by its callers.
 */
#include "services/storage/storage_service.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "services/audio/sentence_recordings.h"
#include "services/storage/dictation_records.h"
#include "services/storage/listening_records.h"
#include "services/storage/pending_changes.h"
#include "services/storage/stats_index.h"
#include "services/storage/token_sealer.h"
#include "store/box_errors.h"
#include "store/box_store.h"

namespace sonavi {

namespace {

// Walks the whole box and builds each record of it, so the cost grows with the box, not with the
// result. Values that are not a T are skipped, and the result keeps the order of the walk.
template <typename T, typename Pred>
std::vector<std::shared_ptr<T>> select(const Box& box, Pred pred) {
  std::vector<std::shared_ptr<T>> out;
  box.forEach([&](const EntryKey&, const Value& v) {
    if (auto r = v.template as<T>(); r && pred(*r)) out.push_back(std::move(r));
  });
  return out;
}

// The same, deciding on only the fields in fieldMask (pred must use no
// other): records not built yet are built only when chosen.
template <typename T, typename Pred>
std::vector<std::shared_ptr<T>> selectBy(const Box& box, std::uint64_t fieldMask, Pred pred) {
  // Only keys are gathered during the walk, because the records seen there may have just the
  // masked fields filled in. The second loop fetches the chosen ones whole.
  std::vector<QString> chosen;
  box.forEachPartly<T>(fieldMask, [&](const EntryKey& key, const T& r) {
    if (pred(r)) chosen.push_back(key.text());
  });
  std::vector<std::shared_ptr<T>> out;
  out.reserve(chosen.size());
  for (const QString& key : chosen) {
    if (auto r = box.get(key).template as<T>()) out.push_back(std::move(r));
  }
  return out;
}

// Null when the key is absent or its value is not a T, so callers test one pointer for both cases.
template <typename T>
std::shared_ptr<T> lookup(const Box& box, const QString& key) {
  return box.get(key).template as<T>();
}

// A path as the file system resolves it: the canonical path of the file,
// else of its folder followed by the name, else the cleaned absolute path.
QString resolvedPath(const QString& path) {
  // canonicalFilePath() is empty for a file that does not exist. Resolving the folder instead
  // still lets two spellings of a missing file's path compare equal, for example when one goes
  // through a linked folder.
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  if (!canonical.isEmpty()) return canonical;
  const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
  if (!folder.isEmpty()) return folder + QLatin1Char('/') + info.fileName();
  return QDir::cleanPath(info.absoluteFilePath());
}

// Windows paths are compared without regard to case; elsewhere two spellings that differ in case
// count as two files.
bool samePath(const QString& a, const QString& b) {
#ifdef Q_OS_WIN
  return a.compare(b, Qt::CaseInsensitive) == 0;
#else
  return a == b;
#endif
}

}  // namespace

StorageService& StorageService::instance() {
  static StorageService service;
  return service;
}

// The index keeps a reference to this service while the service is still being built, so it can
// reach the boxes only later, through attach(). It is held by a shared pointer because init()
// hands the store a weak one.
StorageService::StorageService()
    : _statsIndex(std::make_shared<StatsIndex>(*this)), _pending(std::make_unique<PendingChanges>()) {}

// Defined here, where the types held by the unique pointers are complete, as deleting them
// requires.
StorageService::~StorageService() = default;

// Turns use before init() into a BoxError instead of a null dereference.
Box* StorageService::checked(Box* box) {
  if (!box) throw BoxError("StorageService is used before init().");
  return box;
}

// Waits for the index's background read before handing out the box, so the caller does not touch
// it while that thread is reading. The wait ends at once when no read runs.
Box* StorageService::settled(Box* box) const {
  _statsIndex->settle();
  return checked(box);
}

DictationRecords& StorageService::dictation() const {
  if (!_dictation) throw BoxError("StorageService is used before init().");
  return *_dictation;
}

ListeningRecords& StorageService::listening() const {
  if (!_listening) throw BoxError("StorageService is used before init().");
  return *_listening;
}

// The check comes first so that a call before init() throws here, on the caller's thread, and no
// reading thread is started without boxes.
void StorageService::prepareFiguresInBackground() {
  checked(_reviewHistory);
  _statsIndex->prepareInBackground();
}

// Binds the service to a store whose boxes are already open; a missing one throws. It may be
// called again with another store. The order matters: the box pointers are set first, then the
// index and the change tracking attach to them, and the damage check comes last because it may
// write settings.
void StorageService::init(BoxStore& store) {
  // A read started under an earlier init() may still be using the old boxes, so it has to end
  // before the pointers change.
  _statsIndex->settle();
  // The store must not close its boxes under a running read. The weak pointer keeps this hook from
  // prolonging the index's life: once the index is gone, the hook does nothing.
  store.setBeforeClose([index = std::weak_ptr<StatsIndex>(_statsIndex)] {
    if (const auto live = index.lock()) live->settle();
  });
  _dataDirectory = store.directory();
  auto need = [&](const char* name) {
    Box* b = store.box(QString::fromLatin1(name));
    if (!b) throw BoxError(std::string("Box \"") + name + "\" is not open.");
    return b;
  };
  _folders = need("folders");
  _audioFiles = need("audio_files");
  _sentences = need("sentences");
  _words = need("words");
  _sentenceWords = need("sentence_words");
  _settings = need("settings");
  _reviewHistory = need("review_history");
  _groups = need("groups");
  _playbackStates = need("playback_states");
  _dictation = std::make_unique<DictationRecords>(*need("dictation_results"));
  _listening = std::make_unique<ListeningRecords>(*need("listening_days"));
  // The cached settings came from the earlier store. They are dropped before the tracking below
  // gets a function that calls getSettings(), which then reads the new box.
  _cachedSettings.reset();
  _statsIndex->attach();
  // The login state is passed as a function, so it is looked up at the time of each call and not
  // fixed at init. Settings, playback states, dictation results and listening days are not in the
  // list and so are not tracked for the sync.
  const bool tracked = _pending->attach(*need("sync_pending"),
                                        {{_folders, "f"},
                                         {_audioFiles, "a"},
                                         {_groups, "g"},
                                         {_sentences, "s"},
                                         {_words, "w"},
                                         {_sentenceWords, "l"},
                                         {_reviewHistory, "h"}},
                                        [this] { return getSettings()->isLoggedIn(); });
  // A synced box or the mark box cut back after damage may have lost records
  // or marks that the watermarks already passed: the next run is a full one.
  QStringList damaged;
  for (Box* b : {need("sync_pending"), _folders, _audioFiles, _groups, _sentences, _words, _sentenceWords, _reviewHistory})
    if (b->openFoundDamage()) damaged << b->name();
  // Tracking that reports false is treated like damage, but without a notice, since there are no
  // box names to tell. If no watermarks are stored there is nothing to reset, and neither the log
  // line nor the notice is written.
  if (!tracked || !damaged.isEmpty()) {
    auto s = getSettings();
    if (s->lastSyncAtByTable) {
      if (!damaged.isEmpty()) {
        qDebug().noquote() << QStringLiteral("[StorageService] 数据文件已损坏并已修复（%1），下次同步将完整同步")
                                  .arg(damaged.join(QStringLiteral("、")));
        // Kept until that full run ends, for the sync screen to tell.
        setDamagedBeforeFullSync(damaged.join(QLatin1Char(',')));
      }
      s->lastSyncAtByTable.reset();
      saveSettings(s);
    }
  }
}

// ---- settings ----

void StorageService::setDataProtection(std::shared_ptr<DataProtection> protection) {
  // Set this before the settings are first read: getSettings() opens them once with the protection
  // of that moment and then serves the cache.
  _protection = std::move(protection);
}

// Returns the live cached object, not a copy: a change to it is seen by other holders at once, but
// reaches the box only through saveSettings(). With nothing stored, defaults are returned and
// cached without being written.
std::shared_ptr<AppSettings> StorageService::getSettings() {
  if (_cachedSettings) return _cachedSettings;
  auto stored = lookup<AppSettings>(settings(), AppSettings::kKey);
  auto s = stored ? stored : std::make_shared<AppSettings>();
  TokenSealer(_protection).openInto(*s);
  _cachedSettings = s;
  return _cachedSettings;
}

namespace {
// These two values are entries of their own in the settings box, beside the AppSettings record, so
// saving the settings does not overwrite them.
const QString kServiceClockOffsetKey = QStringLiteral("serviceClockOffsetMs");
const QString kDamagedBeforeFullSyncKey = QStringLiteral("damagedBeforeFullSync");
}  // namespace

// Tests the pointer itself instead of going through the accessor, so a call before init() or after
// the box is closed gives an empty text and does not throw. A value of another type also reads as
// empty.
QString StorageService::damagedBeforeFullSync() const {
  if (!_settings || !_settings->isOpen()) return {};
  const Value v = _settings->get(kDamagedBeforeFullSyncKey);
  return v.isText() ? v.toText() : QString();
}

// An empty text removes the entry; damagedBeforeFullSync() then returns empty, which means there
// is nothing to tell.
void StorageService::setDamagedBeforeFullSync(const QString& boxes) {
  if (!_settings || !_settings->isOpen()) return;
  if (boxes.isEmpty()) settings().deleteAll({kDamagedBeforeFullSyncKey});
  else settings().put(kDamagedBeforeFullSyncKey, Value(boxes));
}

// Returns 0, no correction, when the box is unavailable or holds no integer under the key.
std::int64_t StorageService::serviceClockOffset() const {
  if (!_settings || !_settings->isOpen()) return 0;
  const Value v = _settings->get(kServiceClockOffsetKey);
  return v.isInt() ? v.toInt() : 0;
}

void StorageService::saveServiceClockOffset(std::int64_t offset) {
  if (!_settings || !_settings->isOpen()) return;  // the data folder is closed: kept for this process only
  settings().put(kServiceClockOffsetKey, Value(offset));
}

// Sealing must come before the put, so that the record goes to the box sealed. The object passed
// in then becomes the cached one, so the caller and later getSettings() calls share it.
void StorageService::saveSettings(const std::shared_ptr<AppSettings>& s) {
  TokenSealer(_protection).sealInto(*s);
  settings().put(AppSettings::kKey, Value(s));
  _cachedSettings = s;
}

// Falls back to the default group when the chosen one is missing or deleted. The stored choice is
// left alone, so it applies again if that group returns. The default id is returned without
// checking that its record exists.
QString StorageService::currentGroupId() {
  const auto s = getSettings();
  if (!s->currentGroupId || *s->currentGroupId == Group::kDefaultId) return Group::kDefaultId;
  const auto group = getGroup(*s->currentGroupId);
  return group && !group->isDeleted ? *s->currentGroupId : Group::kDefaultId;
}

// An absent entry or an unknown text reads as off, so a mode name this code does not know does no
// harm.
LoopMode StorageService::getLoopModeForFolder(const QString& folderId) {
  const auto s = getSettings();
  if (!s->folderLoopModes) return LoopMode::off;
  const QString mode = s->folderLoopModes->value(folderId);
  if (mode == QLatin1String("one")) return LoopMode::one;
  if (mode == QLatin1String("all")) return LoopMode::all;
  return LoopMode::off;
}

// Off is stored as a text of its own instead of removing the entry; getLoopModeForFolder() reads
// both the same way. The names written here must match the ones compared there.
void StorageService::saveLoopModeForFolder(const QString& folderId, LoopMode mode) {
  auto s = getSettings();
  TextMap modes = s->folderLoopModes.value_or(TextMap{});
  modes.insert(folderId, mode == LoopMode::one   ? QStringLiteral("one")
                         : mode == LoopMode::all ? QStringLiteral("all")
                                                 : QStringLiteral("off"));
  s->folderLoopModes = modes;
  saveSettings(s);
}

QString StorageService::getTrainingModesForFolder(const QString& folderId) {
  const auto s = getSettings();
  return s->folderTrainingModes ? s->folderTrainingModes->value(folderId) : QString();
}

// An empty text removes the folder's entry, and getTrainingModesForFolder() returns empty for a
// folder without one.
void StorageService::saveTrainingModesForFolder(const QString& folderId, const QString& modes) {
  auto s = getSettings();
  TextMap all = s->folderTrainingModes.value_or(TextMap{});
  if (modes.isEmpty()) all.remove(folderId);
  else all.insert(folderId, modes);
  s->folderTrainingModes = all;
  saveSettings(s);
}

// ---- folders ----

void StorageService::addFolder(const std::shared_ptr<Folder>& folder) { folders().put(folder->id, Value(folder)); }

// Returns deleted folders too; a caller that must not see them has to test isDeleted. The other
// lookups by id or key behave the same.
std::shared_ptr<Folder> StorageService::getFolder(const QString& id) const { return lookup<Folder>(folders(), id); }

std::vector<std::shared_ptr<Folder>> StorageService::getAllFolders() const {
  auto list = select<Folder>(folders(), [](const Folder& f) { return !f.isDeleted; });
  // The box keeps its keys (random ids) in order; the user sees the order of creation.
  std::stable_sort(list.begin(), list.end(),
                   [](const auto& a, const auto& b) { return a->createdAt.isBefore(b->createdAt); });
  return list;
}

// Flags only the folder itself: the records and local copies of its audio files stay as they are.
void StorageService::deleteFolder(const QString& id) {
  if (auto f = getFolder(id)) {
    f->isDeleted = true;
    f->updatedAt = AppDateUtils::changeTime(f->updatedAt);
    f->save();
  }
}

// ---- audio files ----

void StorageService::addAudioFile(const std::shared_ptr<AudioFile>& file) { audioFiles().put(file->id, Value(file)); }

std::shared_ptr<AudioFile> StorageService::getAudioFile(const QString& id) const {
  return lookup<AudioFile>(audioFiles(), id);
}

// Files with the same sortOrder fall back to their creation time: orders 2, 0, 2 give the 0 first,
// then the older of the two 2s.
std::vector<std::shared_ptr<AudioFile>> StorageService::getAudioFilesByFolder(const QString& folderId) const {
  auto files = select<AudioFile>(audioFiles(), [&](const AudioFile& f) { return !f.isDeleted && f.folderId == folderId; });
  std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    if (a->sortOrder != b->sortOrder) return a->sortOrder < b->sortOrder;
    return a->createdAt.isBefore(b->createdAt);
  });
  return files;
}

std::vector<std::shared_ptr<AudioFile>> StorageService::getAllAudioFiles() const {
  return select<AudioFile>(audioFiles(), [](const AudioFile& f) { return !f.isDeleted; });
}

// Starts at -1, so that one more than the result is 0 for a folder without live files. Deleted
// files do not count: with live orders 0 and 1 and a deleted 2, the result is 1.
std::int64_t StorageService::getMaxSortOrder(const QString& folderId) const {
  std::int64_t max = -1;
  audioFiles().forEach([&](const EntryKey&, const Value& v) {
    if (auto f = v.as<AudioFile>(); f && !f->isDeleted && f->folderId == folderId) max = std::max(max, f->sortOrder);
  });
  return max;
}

// The caller sets each sortOrder beforehand; this method only stamps and saves.
void StorageService::updateAudioFilesOrder(const std::vector<std::shared_ptr<AudioFile>>& files) {
  // Only stored files are reordered: one that is not stored fails as its
  // save would, before any file of the list is changed.
  for (const auto& f : files) {
    if (!f->isInBox()) f->save();
  }
  for (const auto& f : files) {
    f->updatedAt = AppDateUtils::changeTime(f->updatedAt);
    f->save();
  }
}

// The local copy is dealt with first, while the record still holds its path. The record is flagged
// as deleted even when the copy stays or cannot be removed.
void StorageService::deleteAudioFile(const QString& id) {
  auto f = getAudioFile(id);
  if (!f) return;
  _deleteLocalAudioFile(*f);
  f->isDeleted = true;
  f->updatedAt = AppDateUtils::changeTime(f->updatedAt);
  f->save();
}

// Both sides are resolved to canonical paths, so a link or ".." inside the folder that leads out
// of it counts as outside. The added slash keeps a root of /data/app from matching
// /data/app2/x.mp3. A target that does not exist gives false.
bool StorageService::isInsideDataDirectory(const QString& path) const {
  if (_dataDirectory.isEmpty() || path.isEmpty()) return false;
  const QString root = QFileInfo(_dataDirectory).canonicalFilePath();
  const QString target = QFileInfo(path).canonicalFilePath();
  if (root.isEmpty() || target.isEmpty()) return false;
  return target.startsWith(root + QLatin1Char('/'));
}

// The walk has no early stop, so once a match is found the remaining records are passed over by
// the flag. kFields must name every field the lambda reads, since others may not be filled in.
// Deleted records do not hold on to a file.
bool StorageService::isLocalPathUsedByOther(const QString& path, const QString& exceptId) const {
  if (path.isEmpty()) return false;
  const QString target = resolvedPath(path);
  static const std::uint64_t kFields = fieldsNamed<AudioFile>({"id", "filePath", "isDeleted"});
  bool used = false;
  audioFiles().forEachPartly<AudioFile>(kFields, [&](const EntryKey&, const AudioFile& f) {
    if (used || f.isDeleted || f.id == exceptId || f.filePath.isEmpty()) return;
    used = samePath(resolvedPath(f.filePath), target);
  });
  return used;
}

// Removes the file only when it is an internal copy, exists, lies in the data folder and is used
// by no other live record. A failure is logged and not passed on, so deleteAudioFile() goes on
// either way.
void StorageService::_deleteLocalAudioFile(const AudioFile& file) {
  if (file.storageType != StorageType::internal || file.filePath.isEmpty()) return;
  QFile local(file.filePath);
  if (!local.exists()) return;
  // A path that arrived through the sync may point anywhere: only the
  // application's own copies are removed.
  if (!isInsideDataDirectory(file.filePath)) {
    qDebug().noquote() << "[StorageService] 不删除应用目录之外的文件: " + file.filePath;
    return;
  }
  // Another file's record may point at the same copy; it stays for that one.
  if (isLocalPathUsedByOther(file.filePath, file.id)) {
    qDebug().noquote() << "[StorageService] 文件仍被其他音频使用，不删除: " + file.filePath;
    return;
  }
  if (local.remove()) {
    qDebug().noquote() << "[StorageService] 已删除本地文件: " + file.filePath;
  } else {
    qDebug().noquote() << "[StorageService] 删除本地文件失败: " + file.filePath + ", 错误: " + local.errorString();
  }
}

// ---- sentences ----

void StorageService::addSentences(const std::vector<std::shared_ptr<Sentence>>& list) {
  // Each sentence is a write of its own: if one fails, those before it stay stored. A sentence
  // whose id is already in the box replaces the old one.
  for (const auto& s : list) sentences().put(s->id, Value(s));
}

std::shared_ptr<Sentence> StorageService::getSentenceById(const QString& id) const {
  return lookup<Sentence>(sentences(), id);
}

// Found through the statistics index's sentences by file, which follows
// every write to the sentences: no walk over the other files' sentences.
std::vector<std::shared_ptr<Sentence>> StorageService::getSentencesByAudio(const QString& audioFileId) const {
  // Taking the box first waits for the background read, so the index and the box can be used on
  // this thread.
  const Box& box = sentences();
  std::vector<std::shared_ptr<Sentence>> out;
  const std::vector<QString> keys = statsIndex().sentenceKeysOfFile(audioFileId);
  out.reserve(keys.size());
  for (const QString& key : keys) {
    // The key comes from the index, so the record itself is checked once more: one that is gone,
    // deleted or belongs to another file is left out.
    if (auto s = box.get(key).as<Sentence>(); s && !s->isDeleted && s->audioFileId == audioFileId) {
      out.push_back(std::move(s));
    }
  }
  return out;
}

// Sentences are stored under their id, so the index's keys are the ids and no record has to be
// built.
std::vector<QString> StorageService::getSentenceIdsByAudio(const QString& audioFileId) const {
  sentences();  // waits for the reading at start, as every reach for the box does
  return statsIndex().sentenceKeysOfFile(audioFileId);
}

// The flag is saved before the dictation results and recordings are removed, so if the save
// throws, they are still there.
void StorageService::deleteSentence(const QString& id) {
  if (auto s = getSentenceById(id)) {
    s->isDeleted = true;
    s->updatedAt = AppDateUtils::changeTime(s->updatedAt);
    s->save();
    dictation().remove(id);
    SentenceRecordings(_dataDirectory).remove(id);
  }
}

// Due means pooled without a next review, or a next review strictly before now, in the pool or
// not. At 10:00 a sentence set for 09:59 is due and one set for 10:00 is not. Without a group id,
// every group counts. A field added to the test must also be added to kFields.
std::vector<std::shared_ptr<Sentence>> StorageService::getDueSentences(const std::optional<QString>& groupId) const {
  const DateTime now = AppDateUtils::now();
  static const std::uint64_t kFields = fieldsNamed<Sentence>({"isDeleted", "groupId", "inReviewPool", "nextReview"});
  return selectBy<Sentence>(sentences(), kFields, [&](const Sentence& s) {
    if (s.isDeleted) return false;
    if (groupId && s.groupId != *groupId) return false;
    return (s.inReviewPool && !s.nextReview) || (s.nextReview && s.nextReview->isBefore(now));
  });
}

// A sentence that already has a next review keeps its schedule and only changes group. Otherwise
// it starts with a next review of now, so it is due as soon as the clock moves on.
void StorageService::addSentenceToReviewPool(const QString& id, const QString& groupId) {
  auto s = getSentenceById(id);
  if (!s) return;
  s->inReviewPool = true;
  s->groupId = groupId;
  if (!s->nextReview) {
    s->nextReview = AppDateUtils::now();
    s->interval = 1;
    s->easeFactor = 2.5;
  }
  s->updatedAt = AppDateUtils::changeTime(s->updatedAt);
  s->save();
}

// Deletes the sentence as well as taking it out of the pool. Unlike deleteSentence(), it leaves
// the dictation results and recordings in place.
void StorageService::removeSentenceFromReviewPool(const QString& id) {
  auto s = getSentenceById(id);
  if (!s) return;
  s->inReviewPool = false;
  s->isDeleted = true;
  s->nextReview = AppDateUtils::neverDue();
  s->updatedAt = AppDateUtils::changeTime(s->updatedAt);
  s->save();
}

// ---- words ----

void StorageService::addWord(const std::shared_ptr<Word>& word) { words().put(word->word, Value(word)); }

// Words are keyed by their own text, not by an id, so adding the same text again replaces the
// record, even if the group differs.
std::shared_ptr<Word> StorageService::getWord(const QString& word) const { return lookup<Word>(words(), word); }

// No group id means the words of every group; they come in the order of the box, not by date.
std::vector<std::shared_ptr<Word>> StorageService::getAllWords(const std::optional<QString>& groupId) const {
  return select<Word>(words(), [&](const Word& w) { return !w.isDeleted && (!groupId || w.groupId == *groupId); });
}

void StorageService::deleteWord(const QString& word) {
  if (auto w = getWord(word)) {
    w->isDeleted = true;
    w->updatedAt = AppDateUtils::changeTime(w->updatedAt);
    w->save();
  }
}

// Differs from deleteWord() only in also moving the next review to the never-due time.
void StorageService::removeWordFromReviewPool(const QString& word) {
  if (auto w = getWord(word)) {
    w->isDeleted = true;
    w->nextReview = AppDateUtils::neverDue();
    w->updatedAt = AppDateUtils::changeTime(w->updatedAt);
    w->save();
  }
}

void StorageService::addSentenceWord(const std::shared_ptr<SentenceWord>& link) {
  sentenceWords().put(link->storageKey(), Value(link));
}

// Walks all links, since the search is by word and not by their storage key. The text must match
// exactly, including case.
std::vector<std::shared_ptr<SentenceWord>> StorageService::getByWord(const QString& word) const {
  return select<SentenceWord>(sentenceWords(), [&](const SentenceWord& l) { return l.word == word; });
}

// ---- groups, review history, playback states ----

void StorageService::addGroup(const std::shared_ptr<Group>& group) { groups().put(group->id, Value(group)); }

// Returns null for a name that is empty after trimming; a name already in use is accepted. If
// group_1000 and group_1001 exist at millisecond 1000, the new id is group_1002, while createdAt
// keeps the real time. getGroup() also finds deleted groups, so their ids are not taken again.
std::shared_ptr<Group> StorageService::createGroup(const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return nullptr;
  const DateTime now = AppDateUtils::now();
  // Two groups made within one millisecond would share an id and the second
  // would overwrite the first: the next free millisecond is taken instead.
  std::int64_t millis = now.millis();
  while (getGroup(QStringLiteral("group_%1").arg(millis))) ++millis;
  auto group = std::make_shared<Group>();
  group->id = QStringLiteral("group_%1").arg(millis);
  group->name = trimmed;
  group->createdAt = now;
  group->updatedAt = AppDateUtils::stampNow();
  group->isDefault = false;
  group->isDeleted = false;
  addGroup(group);
  return group;
}

std::shared_ptr<Group> StorageService::getGroup(const QString& id) const { return lookup<Group>(groups(), id); }

std::vector<std::shared_ptr<Group>> StorageService::getAllGroups() const {
  auto list = select<Group>(groups(), [](const Group& g) { return !g.isDeleted; });
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->createdAt.isBefore(b->createdAt); });
  return list;
}

// Each entry needs an id of its own: a put under a used id replaces that entry, and the statistics
// index then has to read the log again instead of adding one.
void StorageService::addReviewHistory(const std::shared_ptr<ReviewHistory>& history) {
  reviewHistory().put(history->id, Value(history));
}

// Holds one state per folder, the latest replacing the one before. A failure is only logged, so
// the caller is not interrupted by it and is not told that the position was not stored.
void StorageService::savePlaybackStateDirect(const std::shared_ptr<PlaybackState>& state) {
  try {
    playbackStates().put(state->folderId, Value(state));
  } catch (const std::exception& e) {
    qDebug().noquote() << "[StorageService] savePlaybackStateDirect failed:" << e.what();
  }
}

std::shared_ptr<PlaybackState> StorageService::getPlaybackState(const QString& folderId) const {
  return lookup<PlaybackState>(playbackStates(), folderId);
}

// States without an audio file are passed over, as there is nothing to resume. With equal times
// the first one met in the walk wins; null means no state qualifies.
std::shared_ptr<PlaybackState> StorageService::getMostRecentPlaybackState() const {
  std::shared_ptr<PlaybackState> best;
  playbackStates().forEach([&](const EntryKey&, const Value& v) {
    auto s = v.as<PlaybackState>();
    if (!s || s->audioFileId.isEmpty()) return;
    if (!best || s->updatedAt.isAfter(best->updatedAt)) best = s;
  });
  return best;
}

// Removes the entry itself instead of flagging it: playback states are not tracked for the sync,
// so no deleted record has to remain.
void StorageService::deletePlaybackState(const QString& folderId) { playbackStates().deleteKey(folderId); }

}  // namespace sonavi
