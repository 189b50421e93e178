#pragma once

#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include "models/sentence.h"
#include "providers/word_provider.h"
#include "screens/player/player_context.h"
#include "widgets/shared/screen_part.h"

namespace sonavi {

class WordLookup;

// The player's capture: the detail view of one sentence, whose words are
// tapped to go into the word book (the add-word dialog, with the word's
// dictionary entry when logged in), and adding the sentence to the review
// pool.
class PlayerCapture : public ScreenPart {
  Q_OBJECT
  QML_ANONYMOUS
  // The sentence chosen for capture: empty when the list shows. Its pieces
  // are maps of "text" and "word" (empty word: not tappable).
  Q_PROPERTY(bool showsDetail READ showsDetail NOTIFY detailChanged)
  Q_PROPERTY(QVariantList detailPieces READ detailPieces NOTIFY detailChanged)
  Q_PROPERTY(QString detailTranslation READ detailTranslation NOTIFY detailChanged)

 public:
  PlayerCapture(ScreenState& screen, PlayerContext& context);

  void setWordProvider(WordProvider* provider) { _wordProvider = provider; }
  WordProvider* wordProvider() const { return _wordProvider; }

  bool showsDetail() const { return _detailSentence != nullptr; }
  QVariantList detailPieces() const;
  QString detailTranslation() const;
  std::shared_ptr<Sentence> detailSentence() const { return _detailSentence; }

  // The card's plus button: the detail view, or a note when already in the pool.
  Q_INVOKABLE void openDetail(int index);
  Q_INVOKABLE void closeDetail();
  Q_INVOKABLE void tapWord(const QString& word);
  Q_INVOKABLE void addDetailToPool();

  // The file's sentences were read again: a detail view over a sentence that
  // is no longer the file's closes.
  void sentencesReloaded();

  // --- flows (public so tests can await them) ---
  ScreenFlow<> onWordTap(QString word, QString sentenceId);
  ScreenFlow<> actuallyAddToPool(std::shared_ptr<Sentence> sentence);
  // "add_only", "add_with_meaning", or empty when the dialog was cancelled.
  // With a lookup the dialog shows the word's dictionary entry as it comes.
  ScreenFlow<QString> showAddWordDialog(QString word, bool loggedIn, WordLookup* lookup = nullptr);

 signals:
  void detailChanged();

 private:
  PlayerContext& _context;
  QPointer<WordProvider> _wordProvider;
  std::shared_ptr<Sentence> _detailSentence;
};

}  // namespace sonavi
