#pragma once

#include <QObject>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

#include "models/ecdict_entry.h"
#include "models/record_adapters.h"

namespace sonavi {

class StorageService;

// State holder created once by the window; emits changed() after every change.
// Applies the word rule to stored words and lists the words of the review pool.
class WordProvider : public QObject {
  Q_OBJECT

 public:
  explicit WordProvider(QObject* parent = nullptr);

  // Applies the word rule to the stored word of that text, stamps updatedAt,
  // saves it and notifies. A word that is not stored is ignored (no notice).
  // The rule is applied to the stored instance itself before it is saved.
  void updateWordReview(const QString& word, ReviewRating rating);

  // Records a rating given on the review screen: moves the schedule through
  // updateWordReview and logs the rating with its before and after values.
  // `again` changes nothing and logs nothing; then the result is empty.
  // A failed write is logged, not passed on; the in-memory word keeps the
  // new schedule.
  std::shared_ptr<ReviewHistory> recordWordRating(const std::shared_ptr<Word>& word, ReviewRating rating);

  // ---- meanings (review screen) ----
  // Fills a stored word's meaning from the dictionary when it has none that
  // parses as a dictionary entry; then saves, notifies and fetches the
  // headword's pronunciation in the background. A missing word, an unknown
  // word and every failure leave the word as it is.
  QCoro::Task<> ensureWordMeaning(QString word);
  // Whether a stored meaning counts as present: a dictionary entry the card
  // can show. Plain text, damaged JSON and JSON of another shape do not.
  static bool hasMeaning(const std::optional<QString>& meaning);
  // ---- end of meanings ----

  // Every word that is not deleted, of every group, in key order.
  std::vector<std::shared_ptr<Word>> allWords() const;
  // The due words among allWords().
  std::vector<std::shared_ptr<Word>> dueWords() const;

  // --- word capture from a sentence (word_capture.cpp) ---
  // Adds a tapped word to the review pool in `groupId` and links it to the
  // sentence. Unless `skipMeaning`, the dictionary is asked first: its entry
  // becomes the meaning and its headword the key, and an existing record
  // under the tapped text moves to the headword with its schedule. An
  // existing word keeps a meaning that is a dictionary entry already.
  QCoro::Task<std::shared_ptr<Word>> addWordFromSentence(QString groupId, QString sentenceId, QString word,
                                                         bool skipMeaning = false);
  // The same with the dictionary's answer already at hand (the add-word
  // dialog looked the word up while it was shown): `entry` absent means the
  // dictionary has none, and the word is added under its own text.
  std::shared_ptr<Word> addWordWithEntry(const QString& groupId, const QString& sentenceId, const QString& word,
                                         const std::optional<EcdictEntry>& entry);
  // Adds `word` (already the key: the capture lower-cases a tapped word) to
  // the review pool in `groupId` as a new word, due at once, with `meaning`
  // as given. A word in the pool is left as it is: then the result is empty.
  // A deleted record under that key is replaced.
  std::shared_ptr<Word> addWord(const QString& groupId, const QString& word, const std::optional<QString>& meaning);
  // --- end of word capture ---

 signals:
  void changed();

 private:
  // Adding a tapped word once the dictionary step is done.
  std::shared_ptr<Word> _addCapturedWord(const QString& groupId, const QString& sentenceId, const QString& word,
                                         const std::optional<EcdictEntry>& entry);
  // Stores a new word in the pool (no notice).
  std::shared_ptr<Word> _storeNewWord(const QString& groupId, const QString& word,
                                      const std::optional<QString>& meaning);

  StorageService& _storage;
};

}  // namespace sonavi
