/*
 * Drives the review tab: a home view with due counts, and a review of words or of sentences. A
 * review copies the due items into a queue and walks it by index; items rated again collect in a
 * second list, which becomes the queue once the first is used up. Showing the answer unlocks
 * rating, and a rating records the result, advances the index and plays the next item. The view
 * reads everything through getters after the changed signal, so each change of state must end in
 * one. Settings, counts and links come from the shared storage.
 */
#include "screens/review/review_page.h"

#include <QDebug>
#include <exception>

#include "screens/review/sentence_clip_player.h"
#include "screens/review/word_pronunciation.h"
#include "providers/stats_provider.h"
#include "providers/word_provider.h"
#include "services/review/review_algorithm.h"
#include "services/storage/storage_service.h"
#include "utils/date_utils.h"
#include "screens/review/dictionary_card.h"

namespace sonavi {

namespace {

// The current item rule: the item at the index; past the end of the queue
// the again list becomes the queue (in rating order) and the index 0.
template <typename T>
void settle(std::vector<std::shared_ptr<T>>& queue, std::vector<std::shared_ptr<T>>& again, int& index) {
  // Nothing happens while items remain. With both lists used up the index stays past the end,
  // which is how a finished review looks. Example: three items, the second rated again; at index 3
  // the queue becomes that one item and the index 0.
  if (index < static_cast<int>(queue.size()) || again.empty()) return;
  queue = std::move(again);
  // A moved-from vector is valid but its content is unspecified, so it is emptied explicitly
  // before it collects the next round.
  again.clear();
  index = 0;
}

// Null past the end, so callers can test the item instead of comparing the index with the size.
template <typename T>
std::shared_ptr<T> itemAt(const std::vector<std::shared_ptr<T>>& queue, int index) {
  return index >= 0 && index < static_cast<int>(queue.size()) ? queue[static_cast<std::size_t>(index)] : nullptr;
}

QString ratingName(ReviewRating rating) {
  // Indexed by the enum's value, so the order must match ReviewRating. rate relies on the same
  // order.
  static const char* const names[] = {"again", "hard", "good", "easy"};
  return QString::fromLatin1(names[static_cast<int>(rating)]);
}

}  // namespace

ReviewPageState::ReviewPageState(QObject* parent)
    : ScreenState(parent), _clips(new SentenceClipPlayer(this)), _pronunciation(new WordPronunciation(this)) {
  // The cards contain a playing mark, so a start or stop of either player has to make the view
  // read them again.
  connect(_clips, &SentenceClipPlayer::playingChanged, this, &ReviewPageState::changed);
  connect(_pronunciation, &WordPronunciation::playingChanged, this, &ReviewPageState::changed);
  rebuild();
}

ReviewPageState::~ReviewPageState() = default;

void ReviewPageState::setWordProvider(WordProvider* provider) {
  watch(_wordProvider, provider, &ReviewPageState::rebuild);
}

void ReviewPageState::setStatsProvider(StatsProvider* provider) {
  watch(_statsProvider, provider, &ReviewPageState::rebuild);
}

QObject* ReviewPageState::wordProviderObject() const { return _wordProvider; }
// qobject_cast gives null for an object of another type, so a wrong binding acts like no provider.
void ReviewPageState::setWordProviderObject(QObject* provider) { setWordProvider(qobject_cast<WordProvider*>(provider)); }
QObject* ReviewPageState::statsProviderObject() const { return _statsProvider; }
void ReviewPageState::setStatsProviderObject(QObject* provider) {
  setStatsProvider(qobject_cast<StatsProvider*>(provider));
}

void ReviewPageState::setAudioService(AudioService* audio) { _clips->setAudioService(audio); }

void ReviewPageState::componentComplete() {
  ScreenState::componentComplete();
  _clips->setDialogHost(dialogHost());
}

// ---- the current group ----

QString ReviewPageState::currentGroupId() {
  StorageService& storage = StorageService::instance();
  // Storage cannot be asked before it is initialised; the default group is always a usable answer.
  if (!storage.isInitialized()) return Group::kDefaultId;
  return storage.currentGroupId();
}

QString ReviewPageState::currentGroupName() {
  StorageService& storage = StorageService::instance();
  const auto group = storage.isInitialized() ? storage.getGroup(currentGroupId()) : nullptr;
  // A stored id may point to a group that is missing or deleted. The title then shows the default
  // name, while currentGroupId still returns the stored id.
  return group && !group->isDeleted ? group->name : QStringLiteral("默认分组");
}

// Saves the choice and refreshes the home counts. The queue of a review is not rebuilt; the new
// group counts from the next start.
void ReviewPageState::onGroupSelected(const QString& groupId) {
  StorageService& storage = StorageService::instance();
  auto settings = storage.getSettings();
  settings->currentGroupId = groupId;
  storage.saveSettings(settings);
  rebuild();
}

// ---- home ----

int ReviewPageState::_readStreak() const {
  // The streak is decoration on the home view, so a missing provider or a failed query gives 0
  // instead of stopping rebuild.
  if (!_statsProvider) return 0;
  try {
    return static_cast<int>(_statsProvider->getTodayOverview().streak);
  } catch (const std::exception& e) {
    qDebug().noquote() << "ReviewPage.getStreakDays: " + QString::fromUtf8(e.what());
    return 0;
  }
}

// The counts are reset first, so uninitialised storage shows zeros rather than old numbers. Emits
// changed itself, so callers need not.
void ReviewPageState::rebuild() {
  _dueWordCount = 0;
  _dueSentenceCount = 0;
  _title = QStringLiteral("复习");
  StorageService& storage = StorageService::instance();
  if (storage.isInitialized()) {
    const QString groupId = currentGroupId();
    _title += QStringLiteral(" · ") + currentGroupName();
    // The indexed counts: a rating rebuilds this after each card, and the
    // lists themselves are built only when a review starts.
    _dueWordCount = static_cast<int>(storage.getDueWordCount(groupId));
    _dueSentenceCount = static_cast<int>(storage.getDueSentenceCount(groupId));
    _streak = _readStreak();
  }
  emit changed();
}

// ---- starting and leaving a review ----

void ReviewPageState::startWordReview() {
  StorageService& storage = StorageService::instance();
  const QString groupId = currentGroupId();
  _wordQueue.clear();
  // The due words come from all groups and are filtered here; startSentenceReview passes the group
  // to storage instead.
  for (const auto& word : ReviewAlgorithm::getDueWords(storage.getAllWords())) {
    if (word->groupId == groupId) _wordQueue.push_back(word);
  }
  _wordAgain.clear();
  _wordIndex = _wordMastered = _wordReviewCount = 0;
  // Fixed at the start: words that come round again do not raise the total shown.
  _wordTotal = static_cast<int>(_wordQueue.size());
  _related.clear();
  _relatedPage = 0;
  _mode = WordReview;
  _answerShown = false;
  _shakePending = false;
  // The view gets the new card first; the sound and the look-up of a missing meaning follow.
  emit changed();
  _playCurrentItem();
  _ensureMeaningOfCurrentWord();
}

void ReviewPageState::startSentenceReview() {
  // Taken once. Sentences that fall due during the review wait for the next start.
  _sentenceQueue = StorageService::instance().getDueSentences(currentGroupId());
  _sentenceAgain.clear();
  _sentenceIndex = _sentenceMastered = 0;
  _sentenceTotal = static_cast<int>(_sentenceQueue.size());
  _mode = SentenceReview;
  _answerShown = false;
  _shakePending = false;
  emit changed();
  _playCurrentItem();
}

void ReviewPageState::backToHome() {
  // The queues stay until the next review starts.
  _mode = Home;
  _answerShown = false;
  rebuild();
}

// ---- the current item ----

void ReviewPageState::_settleQueue() {
  // Called after each step of the index, since an index past the end may still have a round of
  // repeats waiting.
  if (_mode == WordReview) settle(_wordQueue, _wordAgain, _wordIndex);
  else if (_mode == SentenceReview) settle(_sentenceQueue, _sentenceAgain, _sentenceIndex);
}

// Null in any other mode, so at most one of currentWord and currentSentence holds an item. Callers
// use this to tell the two kinds of review apart.
std::shared_ptr<Word> ReviewPageState::currentWord() const {
  return _mode == WordReview ? itemAt(_wordQueue, _wordIndex) : nullptr;
}

std::shared_ptr<Sentence> ReviewPageState::currentSentence() const {
  return _mode == SentenceReview ? itemAt(_sentenceQueue, _sentenceIndex) : nullptr;
}

bool ReviewPageState::hasCurrentItem() const { return currentWord() || currentSentence(); }

QString ReviewPageState::progressText() const {
  const int index = _mode == SentenceReview ? _sentenceIndex : _wordIndex;
  const int total = _mode == SentenceReview ? _sentenceTotal : _wordTotal;
  return QStringLiteral("第 %1 个 / 共 %2 个").arg(index + 1).arg(total);
}

// Without a word the map is empty. A meaning that does not hold a dictionary entry gives hasEntry
// false and an empty card, and the word itself is still shown.
QVariantMap ReviewPageState::currentWordCard() const {
  const auto word = currentWord();
  if (!word) return {};
  const auto entry = DictionaryCardModel::entryFromMeaning(word->meaning);
  return {{QStringLiteral("word"), word->word},
          {QStringLiteral("hasEntry"), entry.has_value()},
          {QStringLiteral("card"), entry ? DictionaryCardModel::blocks(*entry) : QVariantMap()},
          {QStringLiteral("ttsPlaying"), _pronunciation->isPlaying()}};
}

QVariantMap ReviewPageState::currentSentenceCard() const {
  const auto sentence = currentSentence();
  if (!sentence) return {};
  return {{QStringLiteral("english"), sentence->englishText},
          {QStringLiteral("chinese"),
           sentence->chineseText.isEmpty() ? QStringLiteral("暂无翻译") : sentence->chineseText},
          {QStringLiteral("playing"), _clips->isPlaying(*sentence)}};
}

QVariantList ReviewPageState::relatedSentences() const {
  QVariantList list;
  for (const auto& sentence : _related) {
    list.append(QVariantMap{
        {QStringLiteral("english"), sentence->englishText},
        {QStringLiteral("chinese"), sentence->chineseText.isEmpty() ? QStringLiteral("暂无翻译") : sentence->chineseText},
        {QStringLiteral("playing"), _clips->isPlaying(*sentence)}});
  }
  return list;
}

void ReviewPageState::setRelatedPage(int page) {
  // Pages outside the list are ignored. So is the present page, which keeps a view that writes its
  // own page back from causing another signal.
  if (page < 0 || page >= static_cast<int>(_related.size()) || page == _relatedPage) return;
  _relatedPage = page;
  emit changed();
}

QString ReviewPageState::relatedCounterText() const {
  if (_related.empty()) return {};
  return QStringLiteral("%1 / %2").arg(_relatedPage + 1).arg(_related.size());
}

QString ReviewPageState::intervalText(std::int64_t days) { return QStringLiteral("%1天").arg(days); }

QStringList ReviewPageState::ratingIntervals() const {
  // The rule itself runs on a copy of the card; the card is untouched.
  auto after = [&](ReviewRating rating) -> std::int64_t {
    // Each rating is tried on a fresh copy, so the trial for one button does not influence the
    // next.
    if (const auto word = currentWord()) {
      Word copy = *word;
      ReviewAlgorithm::updateWordAfterReview(copy, rating);
      return copy.interval;
    }
    if (const auto sentence = currentSentence()) {
      Sentence copy = *sentence;
      ReviewAlgorithm::updateSentenceAfterReview(copy, rating);
      return copy.interval;
    }
    return 0;
  };
  if (!hasCurrentItem()) return {};
  // Again gets a fixed text because it has no interval: rateAction only puts the item back for
  // this review and records nothing.
  return {QStringLiteral("稍后重来"), intervalText(after(ReviewRating::hard)), intervalText(after(ReviewRating::good)),
          intervalText(after(ReviewRating::easy))};
}

// Words earn 10 for each rating, repeats included; sentences earn 15 only when mastered. Four
// words with one of them rated again once make 5 ratings and 50 points; four sentences make 60,
// however often they came round.
int ReviewPageState::xp() const {
  return _mode == SentenceReview ? _sentenceMastered * 15 : _wordReviewCount * 10;
}

QVariantMap ReviewPageState::celebration() const {
  // Empty until the review is over, so the view can bind to it at any time.
  if (!finished()) return {};
  QVariantList stats;
  auto row = [&](const QString& label, const QString& value) {
    stats.append(QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}});
  };
  QString title;
  if (_mode == WordReview) {
    title = QStringLiteral("单词复习完成！");
    row(QStringLiteral("掌握单词"), QStringLiteral("%1 个").arg(_wordMastered));
    row(QStringLiteral("总复习次数"), QStringLiteral("%1 次").arg(_wordReviewCount));
  } else {
    title = QStringLiteral("句子复习完成！");
    row(QStringLiteral("掌握句子"), QStringLiteral("%1 个").arg(_sentenceMastered));
  }
  return {{QStringLiteral("title"), title},
          {QStringLiteral("xp"), xp()},
          {QStringLiteral("xpText"), QStringLiteral("+%1 XP").arg(xp())},
          {QStringLiteral("stats"), stats}};
}

// ---- answers and ratings ----

void ReviewPageState::showAnswer() {
  // A second call does nothing, so the related sentences are not loaded twice and their page is
  // not reset.
  if (!hasCurrentItem() || _answerShown) return;
  _answerShown = true;
  // Loaded before the signal, so the answer and its sentences appear together.
  if (_mode == WordReview) _loadRelatedSentences();
  emit changed();
}

void ReviewPageState::_loadRelatedSentences() {
  _related.clear();
  _relatedPage = 0;
  const auto word = currentWord();
  if (!word) return;
  StorageService& storage = StorageService::instance();
  for (const auto& link : storage.getByWord(word->word)) {
    const auto sentence = storage.getSentenceById(link->sentenceId);
    // A link can outlast its sentence. Missing and deleted ones are skipped, so the list may be
    // shorter than the links found.
    if (sentence && !sentence->isDeleted) _related.push_back(sentence);
  }
}

void ReviewPageState::rate(int key) {
  // Keys 1 to 4 map to the enum values 0 to 3: 1 is again, 3 is good. The range check must come
  // before the cast.
  if (key < 1 || key > 4) return;
  rateAction(static_cast<ReviewRating>(key - 1));
}

// Takes the rating for the current item, files it and moves on. Again only puts the item on the
// repeat list; the other ratings are recorded and count as mastered.
void ReviewPageState::rateAction(ReviewRating rating) {
  // No rating without a visible answer. _advance hides the answer, so a second press cannot rate
  // the next card unseen.
  if (!_answerShown || !hasCurrentItem()) return;
  if (const auto word = currentWord()) {
    if (rating == ReviewRating::again) {
      _wordAgain.push_back(word);
      // Stays set until the view calls clearShake, so the animation runs once for the rating.
      _shakePending = true;
    } else {
      // Without a provider the rating is not stored, but the review still goes on and counts the
      // word.
      if (_wordProvider) _wordProvider->recordWordRating(word, rating);
      else qDebug().noquote() << "ReviewPage.rateAction: no word state holder for " + word->word;
      ++_wordMastered;
    }
    // Counts again as well, unlike the mastered count. xp builds on this number.
    ++_wordReviewCount;
    qDebug().noquote() << "ReviewPage.rateAction: word " + word->word + " " + ratingName(rating);
    ++_wordIndex;
  } else if (const auto sentence = currentSentence()) {
    if (rating == ReviewRating::again) {
      _sentenceAgain.push_back(sentence);
      _shakePending = true;
    } else {
      // Sentences are recorded directly and need no provider.
      ReviewLog::recordSentenceRating(sentence, rating);
      ++_sentenceMastered;
    }
    qDebug().noquote() << "ReviewPage.rateAction: sentence " + sentence->id + " " + ratingName(rating);
    ++_sentenceIndex;
  }
  // Has to come first: the two calls after it act on the item that is current then.
  _advance();
  _playCurrentItem();
  _ensureMeaningOfCurrentWord();
}

void ReviewPageState::_advance() {
  _answerShown = false;
  // Must run before finished is asked, or a review with repeats left would look over at the end of
  // the first round.
  _settleQueue();
  _related.clear();
  _relatedPage = 0;
  // rebuild emits changed itself, so each branch signals once.
  if (finished()) rebuild();  // the home counts behind the celebration
  else emit changed();
}

void ReviewPageState::clearShake() {
  if (!_shakePending) return;
  _shakePending = false;
  emit changed();
}

// ---- keyboard ----

bool ReviewPageState::handleKey(int key, bool autoRepeat) {
  // False leaves the key to others; true means it was handled here.
  if (_mode == Home || !hasCurrentItem()) return false;
  // A held key is swallowed but does nothing. Otherwise holding Space would show the answer and
  // then keep starting sentences.
  if (autoRepeat) {
    switch (key) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Space:
      case Qt::Key_1:
      case Qt::Key_2:
      case Qt::Key_3:
      case Qt::Key_4:
        return true;
      default:
        return false;
    }
  }
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (_mode == WordReview) playCurrentWord();
      else playCurrentSentence();
      return true;
    case Qt::Key_Space:
      if (!_answerShown) {
        // The key is used up even while a meaning is being fetched, but the answer stays hidden
        // until the fetch ends.
        if (!_fetchingMeaning) showAnswer();
      } else if (_mode == WordReview) {
        // With no related sentences the range check in playRelated makes this do nothing.
        playRelated(_relatedPage);
      }
      return true;
    case Qt::Key_1:
    case Qt::Key_2:
    case Qt::Key_3:
    case Qt::Key_4:
      // Digits mean nothing before the answer is shown, so they are passed on.
      if (!_answerShown) return false;
      // The digit keys have consecutive codes, so Qt::Key_3 gives 3, which rate takes as good.
      rate(key - Qt::Key_0);
      return true;
    default:
      return false;
  }
}

// ---- playing ----

void ReviewPageState::_playCurrentItem() {
  if (_mode == WordReview) playCurrentWord();
  else if (_mode == SentenceReview) playCurrentSentence();
}

void ReviewPageState::playCurrentWord() {
  if (const auto word = currentWord()) start(playWordFlow(word->word));
}

void ReviewPageState::playCurrentSentence() {
  // The flow gets its own shared pointer, so the sentence stays valid even if the queue changes
  // while it plays.
  if (const auto sentence = currentSentence()) start(playSentenceFlow(sentence));
}

void ReviewPageState::playRelated(int index) {
  if (index < 0 || index >= static_cast<int>(_related.size())) return;
  start(playSentenceFlow(_related[static_cast<std::size_t>(index)]));
}

// The word comes by value, so it stays in the coroutine's frame while the sound plays.
ScreenFlow<> ReviewPageState::playWordFlow(QString word) { co_await _pronunciation->play(word); }

ScreenFlow<> ReviewPageState::playSentenceFlow(std::shared_ptr<Sentence> sentence) {
  if (!_clips) co_return;
  // Handed over again before each play, so the player uses the host the screen has now.
  _clips->setDialogHost(dialogHost());
  co_await _clips->play(sentence);
}

// ---- meanings ----

void ReviewPageState::_ensureMeaningOfCurrentWord() {
  const auto word = currentWord();
  // A word that already has a meaning needs no look-up.
  if (!word || !_wordProvider || WordProvider::hasMeaning(word->meaning)) return;
  // Started without waiting, so the card is usable at once. It does not set _fetchingMeaning, so
  // Space can still show the answer.
  QCoro::connect(_wordProvider->ensureWordMeaning(word->word), this, [] {});
}

ScreenFlow<> ReviewPageState::fetchWordMeaningFlow() {
  const auto word = currentWord();
  // The flag keeps a second fetch from starting and makes handleKey hold the answer back.
  if (!word || !_wordProvider || _fetchingMeaning) co_return;
  _fetchingMeaning = true;
  emit changed();
  const QString text = word->word;
  try {
    co_await _wordProvider->ensureWordMeaning(text);
  } catch (const std::exception& e) {
    // A failure is only logged. The flag is cleared below either way, or Space would stay blocked.
    qDebug().noquote() << "ReviewPage.fetchWordMeaning: " + QString::fromUtf8(e.what());
  }
  _fetchingMeaning = false;
  emit changed();
}

// ---- removing and groups ----

ScreenFlow<> ReviewPageState::removeCurrentFlow() {
  DialogHost* host = dialogHost();
  const auto word = currentWord();
  const auto sentence = currentSentence();
  // Needs a host to ask with and an item to remove.
  if (!host || (!word && !sentence)) co_return;
  const QString message = word ? QStringLiteral("确定要将这个单词移出复习池吗？\n\n\"") + word->word + QStringLiteral("\"")
                               : QStringLiteral("确定要将这个句子移出复习池吗？\n\n\"") + sentence->englishText +
                                     QStringLiteral("\"");
  const ConfirmRequest ask{QStringLiteral("移出复习池"), message, QStringLiteral("移出"), QStringLiteral("取消"), true};
  const auto confirmed = co_await host->confirm(ask);
  if (confirmed != true) co_return;
  // The card may have changed while the dialog was open.
  if (word ? currentWord() != word : currentSentence() != sentence) co_return;
  StorageService& storage = StorageService::instance();
  try {
    if (word) {
      // Storage goes first: if it throws, the queue still holds the item and the review goes on
      // unchanged.
      storage.removeWordFromReviewPool(word->word);
      // In a queue A, B, C with B current, erasing B leaves A, C and index 1 now means C. Erasing
      // the last item puts the index at the end, and _advance then takes up the repeats or
      // finishes.
      _wordQueue.erase(_wordQueue.begin() + _wordIndex);
    } else {
      storage.removeSentenceFromReviewPool(sentence->id);
      _sentenceQueue.erase(_sentenceQueue.begin() + _sentenceIndex);
    }
  } catch (const std::exception& e) {
    qDebug().noquote() << "ReviewPage.removeCurrent: " + QString::fromUtf8(e.what());
    co_return;
  }
  // The next item takes the removed one's place; the index stays.
  _advance();
  if (_mode == WordReview) {
    playCurrentWord();
    _ensureMeaningOfCurrentWord();
  }
}

ScreenFlow<> ReviewPageState::groupManagerFlow() {
  DialogHost* host = dialogHost();
  if (!host) co_return;
  const QString sheet = QStringLiteral("GroupManagerSheet");
  const QVariantMap arguments;
  const QVariant answer = co_await host->showDialog(sheet, arguments);
  const QVariantMap chosen = answer.toMap();
  // A sheet closed without a choice gives no groupId, and the current group stays.
  if (!chosen.contains(QStringLiteral("groupId"))) co_return;
  try {
    onGroupSelected(chosen.value(QStringLiteral("groupId")).toString());
  } catch (const std::exception& e) {
    qDebug().noquote() << "ReviewPage.onGroupSelected: " + QString::fromUtf8(e.what());
  }
}

}  // namespace sonavi
