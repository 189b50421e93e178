// WordProvider's word capture: a word tapped in a sentence joins the review
// pool, keyed by the dictionary's headword when the dictionary is asked.
#include <QDebug>
#include <nlohmann/json.hpp>

#include "models/sentence_word.h"
#include "providers/word_provider.h"
#include "services/cloud/ecdict_service.h"
#include "services/review/review_algorithm.h"
#include "services/storage/storage_service.h"

namespace sonavi {

namespace {

// Older data holds plain-text meanings; only a JSON text is a dictionary entry.
bool isDictionaryMeaning(const std::optional<QString>& meaning) {
  // accept() checks the syntax only and does not throw. WordProvider::hasMeaning() is stricter: it
  // also needs an object that EcdictEntry can read.
  const std::string text = meaning.value_or(QString()).toStdString();
  return nlohmann::ordered_json::accept(text);
}

// Treats a deleted record like a missing one, so callers need a single null check.
std::shared_ptr<Word> liveWord(StorageService& storage, const QString& key) {
  auto word = storage.getWord(key);
  return word && !word->isDeleted ? word : nullptr;
}

// Takes the headword by value because the coroutine outlives the caller's variables. It drops the
// audio, so the caller's callback needs no argument.
QCoro::Task<> fetchPronunciation(QString headword) {
  co_await EcdictService::instance().getTtsAudio(headword);  // never throws
}

}  // namespace

QCoro::Task<std::shared_ptr<Word>> WordProvider::addWordFromSentence(QString groupId, QString sentenceId, QString word,
                                                                     bool skipMeaning) {
  if (skipMeaning) co_return _addCapturedWord(groupId, sentenceId, word, std::nullopt);
  const std::optional<EcdictEntry> entry = co_await EcdictService::instance().queryWord(word);
  co_return _addCapturedWord(groupId, sentenceId, word, entry);
}

std::shared_ptr<Word> WordProvider::addWordWithEntry(const QString& groupId, const QString& sentenceId,
                                                     const QString& word, const std::optional<EcdictEntry>& entry) {
  return _addCapturedWord(groupId, sentenceId, word, entry);
}

std::shared_ptr<Word> WordProvider::_addCapturedWord(const QString& groupId, const QString& sentenceId,
                                                     const QString& word, const std::optional<EcdictEntry>& entry) {
  QString key = word;
  std::optional<QString> meaning;
  if (entry) {
    meaning = QString::fromStdString(entry->toJson().dump());
    key = entry->word;
    QCoro::connect(fetchPronunciation(key), this, [] {});
  }

  auto stored = liveWord(_storage, key);
  if (!stored && key != word) {
    // The dictionary names another headword (a base form): the record kept
    // under the tapped text moves there with its schedule.
    if (const auto old = liveWord(_storage, word)) {
      auto moved = std::make_shared<Word>();
      moved->word = key;
      moved->meaning = meaning;
      moved->nextReview = old->nextReview;
      moved->interval = old->interval;
      moved->easeFactor = old->easeFactor;
      moved->groupId = old->groupId;
      moved->isDeleted = false;
      moved->updatedAt = AppDateUtils::changeTime(old->updatedAt);
      _storage.addWord(moved);
      _storage.deleteWord(word);
      qDebug().noquote() << QStringLiteral("WordProvider.addWordFromSentence: moved %1 to %2").arg(word, key);
      stored = moved;
    }
  }

  if (!stored) {
    stored = _storeNewWord(groupId, key, meaning);
  } else if (meaning && stored->meaning != meaning && !isDictionaryMeaning(stored->meaning)) {
    stored->meaning = meaning;
    stored->updatedAt = AppDateUtils::changeTime(stored->updatedAt);
    _storage.addWord(stored);
  }

  auto link = std::make_shared<SentenceWord>();
  link->sentenceId = sentenceId;
  link->word = key;
  link->addedAt = AppDateUtils::now();
  _storage.addSentenceWord(link);

  emit changed();
  return stored;
}

std::shared_ptr<Word> WordProvider::addWord(const QString& groupId, const QString& word,
                                            const std::optional<QString>& meaning) {
  // A live word returns early, before anything is written or signalled; a deleted one counts as
  // free.
  if (liveWord(_storage, word)) return nullptr;
  auto stored = _storeNewWord(groupId, word, meaning);
  emit changed();
  return stored;
}

std::shared_ptr<Word> WordProvider::_storeNewWord(const QString& groupId, const QString& word,
                                                  const std::optional<QString>& meaning) {
  auto stored = ReviewAlgorithm::createNewWord(word, groupId);
  if (meaning) stored->meaning = meaning;
  // Captured again over its own removal (not pushed yet, or pulled): the new
  // word is a later change of the same key, whatever this clock says.
  if (const auto removed = _storage.getWord(word)) stored->updatedAt = AppDateUtils::changeTime(removed->updatedAt);
  _storage.addWord(stored);
  return stored;
}

}  // namespace sonavi
