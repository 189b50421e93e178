#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

#include "models/record_adapters.h"
#include "screens/review/deck_export/review_deck_export.h"
#include "widgets/shared/screen_state.h"

namespace sonavi {

class AudioService;
class SentenceClipPlayer;
class StatsProvider;
class WordPronunciation;
class WordProvider;

// The review tab: the home view with the streak and the due counts of the
// current review group, word and sentence reviews one card at a time, and
// the celebration at the end. Items rated "重来" come back after the rest
// of the queue. Every text the view shows is composed here.
class ReviewPageState : public ScreenState {
  Q_OBJECT
  QML_ELEMENT
  // The window's context objects, bound by the view.
  Q_PROPERTY(QObject* wordProvider READ wordProviderObject WRITE setWordProviderObject NOTIFY changed)
  Q_PROPERTY(QObject* statsProvider READ statsProviderObject WRITE setStatsProviderObject NOTIFY changed)

  Q_PROPERTY(int mode READ mode NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(int streak READ streak NOTIFY changed)
  Q_PROPERTY(int dueWordCount READ dueWordCount NOTIFY changed)
  Q_PROPERTY(int dueSentenceCount READ dueSentenceCount NOTIFY changed)
  Q_PROPERTY(bool answerShown READ answerShown NOTIFY changed)
  Q_PROPERTY(bool fetchingMeaning READ fetchingMeaning NOTIFY changed)
  Q_PROPERTY(bool shakePending READ shakePending NOTIFY changed)
  Q_PROPERTY(bool finished READ finished NOTIFY changed)
  Q_PROPERTY(bool hasCurrentItem READ hasCurrentItem NOTIFY changed)
  Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
  Q_PROPERTY(QVariantMap currentWord READ currentWordCard NOTIFY changed)
  Q_PROPERTY(QVariantMap currentSentence READ currentSentenceCard NOTIFY changed)
  Q_PROPERTY(QVariantList relatedSentences READ relatedSentences NOTIFY changed)
  Q_PROPERTY(int relatedPage READ relatedPage WRITE setRelatedPage NOTIFY changed)
  Q_PROPERTY(QString relatedCounterText READ relatedCounterText NOTIFY changed)
  Q_PROPERTY(QStringList ratingIntervals READ ratingIntervals NOTIFY changed)
  Q_PROPERTY(QVariantMap celebration READ celebration NOTIFY changed)
  Q_PROPERTY(ReviewDeckExport* deckExport READ deckExport CONSTANT)

 public:
  enum Mode { Home = 0, WordReview = 1, SentenceReview = 2 };
  Q_ENUM(Mode)

  explicit ReviewPageState(QObject* parent = nullptr);
  ~ReviewPageState() override;

  void setWordProvider(WordProvider* provider);
  void setStatsProvider(StatsProvider* provider);
  QObject* wordProviderObject() const;
  void setWordProviderObject(QObject* provider);
  QObject* statsProviderObject() const;
  void setStatsProviderObject(QObject* provider);
  // The shared player by default; tests give one over a fake player.
  void setAudioService(AudioService* audio);
  void componentComplete() override;

  int mode() const { return _mode; }
  QString title() const { return _title; }
  int streak() const { return _streak; }
  int dueWordCount() const { return _dueWordCount; }
  int dueSentenceCount() const { return _dueSentenceCount; }
  bool answerShown() const { return _answerShown; }
  bool fetchingMeaning() const { return _fetchingMeaning; }
  bool shakePending() const { return _shakePending; }
  // In a review with no item left: the celebration shows.
  bool finished() const { return _mode != Home && !hasCurrentItem(); }
  bool hasCurrentItem() const;
  // "第 n 个 / 共 m 个".
  QString progressText() const;
  // word, card (the dictionary card's blocks, empty without an entry),
  // hasEntry, ttsPlaying.
  QVariantMap currentWordCard() const;
  // english, chinese ("暂无翻译" when empty), playing.
  QVariantMap currentSentenceCard() const;
  // One map per related sentence: english, chinese, playing.
  QVariantList relatedSentences() const;
  int relatedPage() const { return _relatedPage; }
  void setRelatedPage(int page);
  QString relatedCounterText() const;
  // Under each rating pill, the interval that rating would give the card:
  // "N天"; "重来" brings the card back within this review.
  QStringList ratingIntervals() const;
  // title, xp, xpText, stats (list of {label, value}).
  QVariantMap celebration() const;

  std::shared_ptr<Word> currentWord() const;
  std::shared_ptr<Sentence> currentSentence() const;
  int masteredCount() const { return _mode == SentenceReview ? _sentenceMastered : _wordMastered; }
  int wordReviewCount() const { return _wordReviewCount; }
  int xp() const;

  // Reads the home figures again (the word state holder's changed()).
  // The export of the pool as a deck for the flashcard program.
  ReviewDeckExport* deckExport() { return &_deckExport; }

  Q_INVOKABLE void rebuild();
  Q_INVOKABLE void startWordReview();
  Q_INVOKABLE void startSentenceReview();
  Q_INVOKABLE void showAnswer();
  // Key number 1..4: 重来, 困难, 良好, 简单. Ignored while the answer is hidden.
  Q_INVOKABLE void rate(int key);
  void rateAction(ReviewRating rating);
  // A key pressed on the review screen (Qt key code); whether it was used.
  // Only the first key-down of a held key acts; its repeats are swallowed.
  Q_INVOKABLE bool handleKey(int key, bool autoRepeat = false);
  Q_INVOKABLE void backToHome();
  Q_INVOKABLE void clearShake();
  Q_INVOKABLE void playCurrentWord();
  Q_INVOKABLE void playCurrentSentence();
  Q_INVOKABLE void playRelated(int index);
  Q_INVOKABLE void fetchMeaning() { start(fetchWordMeaningFlow()); }
  Q_INVOKABLE void removeCurrent() { start(removeCurrentFlow()); }
  Q_INVOKABLE void showGroupManager() { start(groupManagerFlow()); }

  // The flows (public so tests can await them).
  ScreenFlow<> fetchWordMeaningFlow();
  ScreenFlow<> removeCurrentFlow();
  ScreenFlow<> groupManagerFlow();
  ScreenFlow<> playSentenceFlow(std::shared_ptr<Sentence> sentence);
  ScreenFlow<> playWordFlow(QString word);
  // Stores the chosen group as the current one and rebuilds.
  void onGroupSelected(const QString& groupId);

  // The current review group's id: the settings' choice, else "default".
  static QString currentGroupId();
  // Its name: the group's record, or "默认分组" without one.
  static QString currentGroupName();
  // "N天" for an interval in days.
  static QString intervalText(std::int64_t days);

 signals:
  void changed();

 private:
  void _settleQueue();
  void _advance();
  void _loadRelatedSentences();
  void _playCurrentItem();
  void _ensureMeaningOfCurrentWord();
  int _readStreak() const;

  QPointer<WordProvider> _wordProvider;
  QPointer<StatsProvider> _statsProvider;
  SentenceClipPlayer* _clips = nullptr;
  WordPronunciation* _pronunciation = nullptr;

  int _mode = Home;
  bool _answerShown = false;
  bool _fetchingMeaning = false;
  bool _shakePending = false;

  std::vector<std::shared_ptr<Word>> _wordQueue;
  std::vector<std::shared_ptr<Word>> _wordAgain;
  int _wordIndex = 0;
  int _wordMastered = 0;
  int _wordReviewCount = 0;
  int _wordTotal = 0;

  std::vector<std::shared_ptr<Sentence>> _sentenceQueue;
  std::vector<std::shared_ptr<Sentence>> _sentenceAgain;
  int _sentenceIndex = 0;
  int _sentenceMastered = 0;
  int _sentenceTotal = 0;

  std::vector<std::shared_ptr<Sentence>> _related;
  int _relatedPage = 0;

  QString _title;
  int _streak = 0;
  int _dueWordCount = 0;
  int _dueSentenceCount = 0;
  ReviewDeckExport _deckExport{*this};
};

}  // namespace sonavi
