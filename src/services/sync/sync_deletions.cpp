/*
 * Removes records from the local boxes together with what hangs below them. Dependants are found
 * downwards: files by folderId, sentences by audioFileId, links by the sentence id that starts
 * their key or by their word. Keys are gathered first and deleted afterwards, so no box changes
 * while it is being walked. cascadeDeleteBeforePush has to run while the marked parents are still
 * stored, and deleteLogicallyDeletedAfterPush only once the push has been acknowledged, because it
 * reads the pending changes to tell what the service already has.
 */
#include "services/sync/sync_deletions.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "models/record_adapters.h"
#include "models/record_fields.h"
#include "services/cloud/cloud_paths.h"
#include "services/storage/pending_changes.h"
#include "services/storage/storage_service.h"
#include "store/box.h"

namespace sonavi {

namespace {

// Keys in the order first added, each once.
class KeySet {
 public:
  void add(const QString& key) {
    if (!_seen.contains(key)) {
      _seen.insert(key);
      _keys.push_back(key);
    }
  }
  bool contains(const QString& key) const { return _seen.contains(key); }
  const std::vector<QString>& keys() const { return _keys; }
  bool empty() const { return _keys.empty(); }

 private:
  // Both members hold the same keys: the set answers contains, the vector keeps the order. Adding
  // b, a, b gives the keys b, a.
  QSet<QString> _seen;
  std::vector<QString> _keys;
};

void removeAll(Box& box, const std::vector<QString>& keys) {
  if (!keys.empty()) box.deleteAll(keys);
}

// The keys of the records of type T for which pred holds, deciding on only
// the named fields: one pass over the box that builds no record.
template <typename T, typename Pred>
std::vector<QString> keysWhere(const Box& box, std::uint64_t fields, Pred pred) {
  std::vector<QString> out;
  // pred may rely only on the fields named in the mask, so a predicate that reads another field
  // needs that field added there.
  box.forEachPartly<T>(fields, [&](const EntryKey& key, const T& r) {
    if (pred(r)) out.push_back(key.text());
  });
  return out;
}

template <typename T>
std::vector<QString> markedKeys(const Box& box) {
  // Each record type has its own instance of this static, so the mask is worked out once per type.
  static const std::uint64_t kFields = fieldsNamed<T>({"isDeleted"});
  return keysWhere<T>(box, kFields, [](const T& r) { return r.isDeleted; });
}

// The marked records whose deletion the service has: a record removed while
// the run pulled (after its table's push) still carries its pending change,
// and stays for the next run to push.
template <typename T>
std::vector<QString> pushedDeletions(const Box& box, const PendingChanges& pending) {
  std::vector<QString> out;
  for (const QString& key : markedKeys<T>(box)) {
    if (!pending.isPending(box.name(), key)) out.push_back(key);
  }
  return out;
}

// Both paths are resolved first, so links and ".." parts are judged by where they lead. A path
// that does not exist resolves to an empty string and counts as outside. The added slash makes the
// directory name match whole: "/data/app" does not take in "/data/app2/a.mp3".
bool isInside(const QString& path, const QString& directory) {
  const QString dir = QFileInfo(directory).canonicalFilePath();
  const QString file = QFileInfo(path).canonicalFilePath();
  if (dir.isEmpty() || file.isEmpty()) return false;
  return file.startsWith(dir + QLatin1Char('/'));
}

// The links of the given sentences, found by their key's prefix.
void addLinksOfSentences(const Box& links, const std::vector<QString>& sentenceIds, KeySet& into) {
  for (const QString& id : sentenceIds) {
    // The underscore ends the id, so the links of "s1" do not include those of "s10".
    for (const QString& key : links.keysStartingWith(id + QLatin1Char('_'))) into.add(key);
  }
}

// The links of the given words: one pass over the links.
void addLinksOfWords(const Box& links, const QSet<QString>& words, KeySet& into) {
  // Without words there is nothing to match, and the pass over all links is saved.
  if (words.isEmpty()) return;
  static const std::uint64_t kFields = fieldsNamed<SentenceWord>({"word"});
  links.forEachPartly<SentenceWord>(kFields, [&](const EntryKey& key, const SentenceWord& l) {
    if (words.contains(l.word)) into.add(key.text());
  });
}

}  // namespace

bool SyncDeletions::ownsLocalBytes(const AudioFile& file) {
  if (file.storageType != StorageType::internal || file.filePath.isEmpty()) return false;
  return isInside(file.filePath, CloudPaths::documentsDirectory());
}

void SyncDeletions::_deleteLocalBytes(const AudioFile& file, const char* failureHeading) {
  if (file.storageType != StorageType::internal || file.filePath.isEmpty()) return;
  // Comes before the ownership test because a missing file cannot be resolved: ownsLocalBytes
  // would answer false, and the log would report a file outside the data directory.
  if (!QFileInfo::exists(file.filePath)) return;
  if (!ownsLocalBytes(file)) {
    qDebug().noquote() << "[SyncService] 跳过数据目录以外的文件: " + file.filePath;
    return;
  }
  // Another live record still plays from these bytes.
  if (_storage.isLocalPathUsedByOther(file.filePath, file.id)) return;
  QFile local(file.filePath);
  if (!local.remove()) {
    qDebug().noquote() << QString::fromUtf8(failureHeading) + file.filePath + ", 错误: " + local.errorString();
  }
}

// ---- before the push ----

void SyncDeletions::cascadeDeleteBeforePush() {
  Box& folders = _storage.folders();
  Box& files = _storage.audioFiles();
  Box& sentences = _storage.sentences();
  Box& links = _storage.sentenceWords();

  // With folder d marked, file f in it and sentence s1 of f, this method removes f, s1 and the
  // links whose keys start with "s1_". Only d stays, still marked, for the push.
  KeySet deletedFolders;
  for (const QString& id : markedKeys<Folder>(folders)) deletedFolders.add(id);
  // The two file sets never overlap. A file in a marked folder has its record removed here,
  // whether it is marked itself or not. A marked file elsewhere keeps its record for the push and
  // loses its sentences, their links and the app's copy of its bytes. The second pass relies on
  // the first having finished filling filesOfFolders.
  KeySet filesOfFolders;
  KeySet deletedFiles;
  static const std::uint64_t kFileFields = fieldsNamed<AudioFile>({"folderId", "isDeleted"});
  files.forEachPartly<AudioFile>(kFileFields, [&](const EntryKey& key, const AudioFile& f) {
    if (deletedFolders.contains(f.folderId)) filesOfFolders.add(key.text());
  });
  files.forEachPartly<AudioFile>(kFileFields, [&](const EntryKey& key, const AudioFile& f) {
    if (f.isDeleted && !filesOfFolders.contains(key.text())) deletedFiles.add(key.text());
  });

  // Sentences of removed or marked files go now; marked sentences of live
  // files stay, marked, for the push.
  KeySet sentencesToRemove;
  KeySet deletedSentences;
  static const std::uint64_t kSentenceFields = fieldsNamed<Sentence>({"audioFileId", "isDeleted"});
  sentences.forEachPartly<Sentence>(kSentenceFields, [&](const EntryKey& key, const Sentence& s) {
    if (filesOfFolders.contains(s.audioFileId) || deletedFiles.contains(s.audioFileId)) sentencesToRemove.add(key.text());
  });
  sentences.forEachPartly<Sentence>(kSentenceFields, [&](const EntryKey& key, const Sentence& s) {
    if (s.isDeleted && !sentencesToRemove.contains(key.text())) deletedSentences.add(key.text());
  });

  // Links go for three reasons: their sentence is removed now, their sentence is marked, or their
  // word is marked. One link can qualify more than once, and the set keeps its key a single time.
  KeySet linksToRemove;
  addLinksOfSentences(links, sentencesToRemove.keys(), linksToRemove);
  addLinksOfSentences(links, deletedSentences.keys(), linksToRemove);
  QSet<QString> deletedWords;
  for (const QString& w : markedKeys<Word>(_storage.words())) deletedWords.insert(w);
  addLinksOfWords(links, deletedWords, linksToRemove);

  // The whole records are loaded before any is removed, since deleting the bytes needs the path
  // and storage type, which the partial passes above did not ask for.
  std::vector<std::shared_ptr<AudioFile>> goingFiles;
  for (const KeySet* set : {&filesOfFolders, &deletedFiles}) {
    for (const QString& id : set->keys()) {
      if (auto f = files.get(id).as<AudioFile>()) goingFiles.push_back(f);
    }
  }
  // The records go first, so that a copy shared only by files that all go
  // is seen as unused.
  removeAll(files, filesOfFolders.keys());
  for (const auto& f : goingFiles) _deleteLocalBytes(*f, "[SyncService] 级联删除本地文件失败: ");

  // The review log is history: no deletion removes its entries.
  removeAll(sentences, sentencesToRemove.keys());
  removeAll(links, linksToRemove.keys());
}

// ---- during the pull ----

void SyncDeletions::processDeletions(const QString& table, const std::vector<QString>& keys) {
  // The five places in the braces follow the member order of Deleted: folders, files, sentences,
  // words, groups. A list in the wrong place would delete keys from another table. Review entries
  // have no dependants and skip the cascade; a table name not listed here does nothing.
  if (table == QLatin1String("folders")) _cascade({keys, {}, {}, {}, {}});
  else if (table == QLatin1String("audio_files")) _cascade({{}, keys, {}, {}, {}});
  else if (table == QLatin1String("sentences")) _cascade({{}, {}, keys, {}, {}});
  else if (table == QLatin1String("words")) _cascade({{}, {}, {}, keys, {}});
  else if (table == QLatin1String("groups")) _cascade({{}, {}, {}, {}, keys});
  else if (table == QLatin1String("review_histories")) removeAll(_storage.reviewHistory(), keys);
}

// The single-record forms go through processDeletions, so one key cascades just as a page of keys
// does.
void SyncDeletions::cascadeDeleteFolder(const QString& id) { processDeletions(QStringLiteral("folders"), {id}); }
void SyncDeletions::cascadeDeleteAudioFile(const QString& id) { processDeletions(QStringLiteral("audio_files"), {id}); }
void SyncDeletions::cascadeDeleteSentence(const QString& id) { processDeletions(QStringLiteral("sentences"), {id}); }
void SyncDeletions::cascadeDeleteWord(const QString& word) { processDeletions(QStringLiteral("words"), {word}); }
void SyncDeletions::cascadeDeleteGroup(const QString& id) { processDeletions(QStringLiteral("groups"), {id}); }
void SyncDeletions::cascadeDeleteReviewHistory(const QString& id) {
  processDeletions(QStringLiteral("review_histories"), {id});
}

// Each box is passed over at most once, whatever the number of keys.
void SyncDeletions::_cascade(const Deleted& d) {
  Box& files = _storage.audioFiles();
  Box& sentences = _storage.sentences();
  Box& links = _storage.sentenceWords();

  // Each set must be complete before the next step reads it: files found through folders join the
  // files named directly, then lead to sentences, and those to links. A file reached both ways is
  // held once.
  KeySet folderIds;
  for (const QString& id : d.folders) folderIds.add(id);
  KeySet fileIds;
  for (const QString& id : d.files) fileIds.add(id);
  // A level with no keys above it is not walked: a page of deleted words passes over the links
  // alone.
  if (!folderIds.empty()) {
    static const std::uint64_t kFields = fieldsNamed<AudioFile>({"folderId"});
    files.forEachPartly<AudioFile>(kFields, [&](const EntryKey& key, const AudioFile& f) {
      if (folderIds.contains(f.folderId)) fileIds.add(key.text());
    });
  }
  KeySet sentenceIds;
  for (const QString& id : d.sentences) sentenceIds.add(id);
  if (!fileIds.empty()) {
    static const std::uint64_t kFields = fieldsNamed<Sentence>({"audioFileId"});
    sentences.forEachPartly<Sentence>(kFields, [&](const EntryKey& key, const Sentence& s) {
      if (fileIds.contains(s.audioFileId)) sentenceIds.add(key.text());
    });
  }
  KeySet linkKeys;
  addLinksOfSentences(links, sentenceIds.keys(), linkKeys);
  QSet<QString> words(d.words.begin(), d.words.end());
  addLinksOfWords(links, words, linkKeys);

  // The review log is history: entries stay when their word or sentence goes.
  removeAll(_storage.folders(), folderIds.keys());
  removeAll(files, fileIds.keys());
  removeAll(sentences, sentenceIds.keys());
  removeAll(_storage.words(), d.words);
  removeAll(links, linkKeys.keys());
  _removeGroups(d.groups);
}

// A group that goes leaves its words and sentences, with their schedules, to
// "default"; "default" itself is never removed by a pulled deletion.
void SyncDeletions::_removeGroups(const std::vector<QString>& ids) {
  QSet<QString> groups;
  for (const QString& id : ids) {
    if (id != Group::kDefaultId) groups.insert(id);
  }
  if (groups.isEmpty()) return;
  static const std::uint64_t kWordFields = fieldsNamed<Word>({"groupId"});
  static const std::uint64_t kSentenceFields = fieldsNamed<Sentence>({"groupId"});
  auto inGroups = [&](const auto& r) { return groups.contains(r.groupId); };
  std::vector<std::pair<QString, Value>> movedWords;
  for (const QString& key : keysWhere<Word>(_storage.words(), kWordFields, inGroups)) {
    // The search looked at groupId only. The whole record is loaded here because the put replaces
    // the stored one, and its schedule has to survive the move.
    if (auto w = _storage.words().get(key).as<Word>()) {
      // updatedAt is left alone, so the move does not pass for a newer edit when copies are
      // compared in a merge.
      w->groupId = Group::kDefaultId;
      movedWords.emplace_back(key, Value(w));
    }
  }
  std::vector<std::pair<QString, Value>> movedSentences;
  for (const QString& key : keysWhere<Sentence>(_storage.sentences(), kSentenceFields, inGroups)) {
    if (auto s = _storage.sentences().get(key).as<Sentence>()) {
      s->groupId = Group::kDefaultId;
      movedSentences.emplace_back(key, Value(s));
    }
  }
  // Members move before their group is removed. If a write fails and throws, the group is still
  // there, and no word or sentence is left pointing at a group that is gone.
  if (!movedWords.empty()) _storage.words().putAll(std::move(movedWords));
  if (!movedSentences.empty()) _storage.sentences().putAll(std::move(movedSentences));
  removeAll(_storage.groups(), std::vector<QString>(groups.begin(), groups.end()));
}

// ---- after the pull ----

void SyncDeletions::deleteLogicallyDeletedAfterPush() {
  // The pending changes decide what may go: a marked sentence whose change was acknowledged is
  // removed, while one marked during the pull is still pending and stays.
  const PendingChanges& pending = _storage.pendingChanges();
  const auto folders = pushedDeletions<Folder>(_storage.folders(), pending);
  std::vector<std::shared_ptr<AudioFile>> files;
  for (const QString& key : pushedDeletions<AudioFile>(_storage.audioFiles(), pending)) {
    if (auto f = _storage.audioFiles().get(key).as<AudioFile>()) files.push_back(f);
  }
  const auto sentences = pushedDeletions<Sentence>(_storage.sentences(), pending);
  const auto words = pushedDeletions<Word>(_storage.words(), pending);
  std::vector<QString> groups;
  for (const QString& id : pushedDeletions<Group>(_storage.groups(), pending)) {
    // SyncLocalData drops the pending change of a marked default group without sending it, so the
    // group would look pushed here. The id test keeps it.
    if (id != Group::kDefaultId) groups.push_back(id);
  }
  const auto history = pushedDeletions<ReviewHistory>(_storage.reviewHistory(), pending);

  std::vector<QString> fileKeys;
  for (const auto& f : files) {
    // The bytes go while the record is still stored: if the run stops in between, the next one
    // finds the path again and passes over a file already gone.
    _deleteLocalBytes(*f, "[SyncService] 清理本地文件失败: ");
    // A record is deleted under the key it is stored at; its id stands in when key() is empty.
    fileKeys.push_back(f->key().isEmpty() ? f->id : f->key());
  }

  // Only the marked records themselves go here. Finding the files, sentences and links below them
  // is the work of cascadeDeleteBeforePush.
  removeAll(_storage.folders(), folders);
  removeAll(_storage.audioFiles(), fileKeys);
  removeAll(_storage.sentences(), sentences);
  removeAll(_storage.words(), words);
  removeAll(_storage.groups(), groups);
  removeAll(_storage.reviewHistory(), history);
}

}  // namespace sonavi
