#include "services/sync/sync_deletions.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "models/record_adapters.h"
#include "services/cloud/cloud_paths.h"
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
  QSet<QString> _seen;
  std::vector<QString> _keys;
};

void removeAll(Box& box, const std::vector<QString>& keys) {
  if (!keys.empty()) box.deleteAll(keys);
}

template <typename T, typename Pred>
std::vector<QString> keysWhere(const Box& box, Pred pred) {
  std::vector<QString> out;
  box.forEach([&](const BoxKey& key, const Value& v) {
    if (auto r = v.template as<T>(); r && pred(*r)) out.push_back(key.textKey);
  });
  return out;
}

bool isInside(const QString& path, const QString& directory) {
  const QString dir = QFileInfo(directory).canonicalFilePath();
  const QString file = QFileInfo(path).canonicalFilePath();
  if (dir.isEmpty() || file.isEmpty()) return false;
  return file.startsWith(dir + QLatin1Char('/'));
}

}  // namespace

bool SyncDeletions::ownsLocalBytes(const AudioFile& file) {
  if (file.storageType != StorageType::internal || file.filePath.isEmpty()) return false;
  return isInside(file.filePath, CloudPaths::documentsDirectory());
}

void SyncDeletions::_deleteLocalBytes(const AudioFile& file, const char* failureHeading) {
  if (file.storageType != StorageType::internal || file.filePath.isEmpty()) return;
  if (!QFileInfo::exists(file.filePath)) return;
  if (!ownsLocalBytes(file)) {
    qDebug().noquote() << "[SyncService] 跳过数据目录以外的文件: " + file.filePath;
    return;
  }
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
  Box& history = _storage.reviewHistory();

  KeySet deletedFolders;
  for (const auto& f : folders.objects<Folder>()) {
    if (f->isDeleted) deletedFolders.add(f->id);
  }
  KeySet filesOfFolders;
  for (const auto& f : files.objects<AudioFile>()) {
    if (deletedFolders.contains(f->folderId)) filesOfFolders.add(f->id);
  }
  const auto allSentences = sentences.objects<Sentence>();
  KeySet sentencesToRemove;
  auto addSentencesOf = [&](const KeySet& fileIds) {
    for (const auto& s : allSentences) {
      if (fileIds.contains(s->audioFileId)) sentencesToRemove.add(s->id);
    }
  };
  addSentencesOf(filesOfFolders);

  KeySet deletedFiles;
  for (const auto& f : files.objects<AudioFile>()) {
    if (f->isDeleted && !filesOfFolders.contains(f->id)) deletedFiles.add(f->id);
  }
  addSentencesOf(deletedFiles);

  KeySet deletedSentences;
  for (const auto& s : allSentences) {
    if (s->isDeleted && !sentencesToRemove.contains(s->id)) deletedSentences.add(s->id);
  }
  for (const QString& id : deletedSentences.keys()) sentencesToRemove.add(id);

  KeySet linksToRemove;
  const auto allLinks = links.objects<SentenceWord>();
  QSet<QString> deletedWords;
  for (const auto& w : _storage.words().objects<Word>()) {
    if (w->isDeleted) deletedWords.insert(w->word);
  }
  for (const auto& l : allLinks) {
    if (sentencesToRemove.contains(l->sentenceId) || deletedWords.contains(l->word)) linksToRemove.add(l->storageKey());
  }

  QSet<QString> deletedGroups;
  for (const auto& g : _storage.groups().objects<Group>()) {
    if (g->isDeleted && g->id != Group::kDefaultId) deletedGroups.insert(g->id);
  }
  const auto historyToRemove =
      keysWhere<ReviewHistory>(history, [&](const ReviewHistory& h) { return deletedGroups.contains(h.groupId); });

  for (const KeySet* set : {&filesOfFolders, &deletedFiles}) {
    for (const QString& id : set->keys()) {
      if (auto f = files.get(id).as<AudioFile>()) _deleteLocalBytes(*f, "[SyncService] 级联删除本地文件失败: ");
    }
  }

  removeAll(files, filesOfFolders.keys());
  std::vector<QString> sentenceKeys;
  for (const QString& id : sentencesToRemove.keys()) {
    if (!deletedSentences.contains(id)) sentenceKeys.push_back(id);
  }
  removeAll(sentences, sentenceKeys);
  removeAll(links, linksToRemove.keys());
  removeAll(history, historyToRemove);
}

// ---- during the pull ----

void SyncDeletions::processDeletions(const QString& table, const std::vector<QString>& keys) {
  for (const QString& key : keys) {
    if (table == QLatin1String("folders")) cascadeDeleteFolder(key);
    else if (table == QLatin1String("audio_files")) cascadeDeleteAudioFile(key);
    else if (table == QLatin1String("groups")) cascadeDeleteGroup(key);
    else if (table == QLatin1String("sentences")) cascadeDeleteSentence(key);
    else if (table == QLatin1String("words")) cascadeDeleteWord(key);
    else if (table == QLatin1String("review_histories")) cascadeDeleteReviewHistory(key);
  }
}

void SyncDeletions::cascadeDeleteFolder(const QString& id) {
  _storage.folders().deleteKey(id);
  const auto fileIds = keysWhere<AudioFile>(_storage.audioFiles(), [&](const AudioFile& f) { return f.folderId == id; });
  for (const QString& fileId : fileIds) cascadeDeleteAudioFile(fileId);
}

void SyncDeletions::cascadeDeleteAudioFile(const QString& id) {
  _storage.audioFiles().deleteKey(id);
  const auto sentenceIds =
      keysWhere<Sentence>(_storage.sentences(), [&](const Sentence& s) { return s.audioFileId == id; });
  for (const QString& sentenceId : sentenceIds) cascadeDeleteSentence(sentenceId);
}

void SyncDeletions::cascadeDeleteSentence(const QString& id) {
  _storage.sentences().deleteKey(id);
  const QString prefix = id + QLatin1Char('_');
  std::vector<QString> linkKeys;
  for (const QString& key : _storage.sentenceWords().keys()) {
    if (key.startsWith(prefix)) linkKeys.push_back(key);
  }
  removeAll(_storage.sentenceWords(), linkKeys);
  removeAll(_storage.reviewHistory(), keysWhere<ReviewHistory>(_storage.reviewHistory(), [&](const ReviewHistory& h) {
              return h.itemType == QLatin1String("sentence") && h.itemId == id;
            }));
}

void SyncDeletions::cascadeDeleteWord(const QString& word) {
  _storage.words().deleteKey(word);
  removeAll(_storage.sentenceWords(),
            keysWhere<SentenceWord>(_storage.sentenceWords(), [&](const SentenceWord& l) { return l.word == word; }));
  removeAll(_storage.reviewHistory(), keysWhere<ReviewHistory>(_storage.reviewHistory(), [&](const ReviewHistory& h) {
              return h.itemType == QLatin1String("word") && h.itemId == word;
            }));
}

void SyncDeletions::cascadeDeleteGroup(const QString& id) {
  _storage.groups().deleteKey(id);
  const auto words = keysWhere<Word>(_storage.words(), [&](const Word& w) { return w.groupId == id; });
  for (const QString& w : words) cascadeDeleteWord(w);
  const auto sentenceIds = keysWhere<Sentence>(_storage.sentences(), [&](const Sentence& s) { return s.groupId == id; });
  for (const QString& s : sentenceIds) cascadeDeleteSentence(s);
  removeAll(_storage.reviewHistory(),
            keysWhere<ReviewHistory>(_storage.reviewHistory(), [&](const ReviewHistory& h) { return h.groupId == id; }));
}

void SyncDeletions::cascadeDeleteReviewHistory(const QString& id) { _storage.reviewHistory().deleteKey(id); }

// ---- after the pull ----

void SyncDeletions::deleteLogicallyDeletedAfterPush() {
  auto markedKeys = [](const Box& box, auto typeTag, auto extra) {
    using T = typename decltype(typeTag)::element_type;
    return keysWhere<T>(box, [&](const T& r) { return r.isDeleted && extra(r); });
  };
  auto always = [](const auto&) { return true; };
  const auto folders = markedKeys(_storage.folders(), std::shared_ptr<Folder>(), always);
  std::vector<std::shared_ptr<AudioFile>> files;
  for (const auto& f : _storage.audioFiles().objects<AudioFile>()) {
    if (f->isDeleted) files.push_back(f);
  }
  const auto sentences = markedKeys(_storage.sentences(), std::shared_ptr<Sentence>(), always);
  const auto words = markedKeys(_storage.words(), std::shared_ptr<Word>(), always);
  const auto groups = markedKeys(_storage.groups(), std::shared_ptr<Group>(),
                                 [](const Group& g) { return g.id != Group::kDefaultId; });
  const auto history = markedKeys(_storage.reviewHistory(), std::shared_ptr<ReviewHistory>(), always);

  std::vector<QString> fileKeys;
  for (const auto& f : files) {
    _deleteLocalBytes(*f, "[SyncService] 清理本地文件失败: ");
    fileKeys.push_back(f->key().isEmpty() ? f->id : f->key());
  }

  removeAll(_storage.folders(), folders);
  removeAll(_storage.audioFiles(), fileKeys);
  removeAll(_storage.sentences(), sentences);
  removeAll(_storage.words(), words);
  removeAll(_storage.groups(), groups);
  removeAll(_storage.reviewHistory(), history);
}

}  // namespace sonavi
