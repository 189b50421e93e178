// The player screen's capture: the sentence detail view, word taps with the
// add-word dialog, and adding a sentence to the review pool.
#include <QDebug>
#include <algorithm>
#include <exception>

#include <QQmlEngine>
#include <memory>

#include "screens/player/capture/player_capture.h"
#include "screens/player/capture/sentence_detail_view.h"
#include "screens/player/capture/word_lookup.h"
#include "services/audio/audio_service.h"
#include "services/storage/storage_service.h"

namespace sonavi {

namespace {

// A QObject the view may still hold goes from the event loop.
struct LaterDelete {
  void operator()(QObject* object) const { object->deleteLater(); }
};

QString currentGroupId() { return StorageService::instance().currentGroupId(); }

}  // namespace

// The context is kept by reference, so it must outlive this object.
PlayerCapture::PlayerCapture(ScreenState& screen, PlayerContext& context) : ScreenPart(screen), _context(context) {}

QVariantList PlayerCapture::detailPieces() const {
  return _detailSentence ? sentenceWordPiecesVariant(_detailSentence->englishText) : QVariantList{};
}

QString PlayerCapture::detailTranslation() const {
  if (!_detailSentence) return {};
  return _detailSentence->chineseText.isEmpty() ? QStringLiteral("暂无翻译") : _detailSentence->chineseText;
}

void PlayerCapture::sentencesReloaded() {
  const auto& sentences = _context.sentences;
  // Sentences are compared by id, not by pointer, so the view stays open when a reload puts a new
  // object in place of the same sentence.
  if (_detailSentence && std::none_of(sentences.begin(), sentences.end(), [this](const auto& s) {
        return s->id == _detailSentence->id;
      })) {
    closeDetail();
  }
}

void PlayerCapture::openDetail(int index) {
  if (!_context.hasSentence(index)) return;
  const auto sentence = _context.sentences[static_cast<std::size_t>(index)];
  // A sentence already in the pool never opens the view; the learner gets a short note instead, if
  // there is a dialog host to show it.
  if (sentence->inReviewPool) {
    if (DialogHost* host = dialogHost()) {
      host->showSnackBar(QStringLiteral("该句子已在复习池中"), std::chrono::milliseconds(2000));
    }
    return;
  }
  _detailSentence = sentence;
  emit detailChanged();
}

void PlayerCapture::closeDetail() {
  if (!_detailSentence) return;
  // Cleared before the signal, because views read showsDetail and the pieces again as soon as it
  // fires.
  _detailSentence.reset();
  emit detailChanged();
}

void PlayerCapture::tapWord(const QString& word) {
  // Pieces such as a lone dash carry an empty word and are ignored here.
  if (!_detailSentence || word.isEmpty()) return;
  start(onWordTap(word, _detailSentence->id));
}

void PlayerCapture::addDetailToPool() {
  // The flow receives its own shared pointer, so the sentence stays alive even if the view closes
  // while the flow runs.
  if (_detailSentence) start(actuallyAddToPool(_detailSentence));
}

// Returns the choice only if it is one the caller may act on. A missing host, a cancelled dialog,
// an unknown answer, and "add_with_meaning" while logged out all come back as an empty string.
ScreenFlow<QString> PlayerCapture::showAddWordDialog(QString word, bool loggedIn, WordLookup* lookup) {
  DialogHost* host = dialogHost();
  if (!host) co_return QString();
  const QString dialog = QStringLiteral("AddWordDialog");
  QVariantMap arguments{
      {QStringLiteral("word"), word},
      {QStringLiteral("message"), QStringLiteral("是否将单词 \"%1\" 添加到单词本？").arg(word)},
      {QStringLiteral("loggedIn"), loggedIn}};
  if (lookup) {
    // The dialog binds the lookup; it stays the flow's.
    QQmlEngine::setObjectOwnership(lookup, QQmlEngine::CppOwnership);
    arguments.insert(QStringLiteral("lookup"), QVariant::fromValue<QObject*>(lookup));
  }
  const QVariant answer = co_await host->showDialog(dialog, arguments);
  const QString choice = answer.isValid() ? answer.toString() : QString();
  if (choice == QStringLiteral("add_only") || (loggedIn && choice == QStringLiteral("add_with_meaning"))) {
    co_return choice;
  }
  co_return QString();
}

// Takes a tapped word from playback pause through the duplicate check and the dialog to the word
// book. The strings are passed by value because the coroutine uses them after it has been
// suspended, when a caller's references could be gone.
ScreenFlow<> PlayerCapture::onWordTap(QString word, QString sentenceId) {
  DialogHost* host = dialogHost();
  if (!host) co_return;
  StorageService& storage = StorageService::instance();
  try {
    AudioService* audio = _context.audio ? _context.audio() : nullptr;
    if (audio && audio->isPlaying()) {
      // Waited for, so that the pause is done before any dialog opens.
      co_await audio->pause();
    }
    // Lookup and storage use the lower-case key, so "Hello" and "hello" are one word, while the
    // messages keep the spelling that was tapped.
    const QString key = word.toLower();
    // An entry marked as deleted counts as absent, which lets the learner add the word again.
    if (const auto existing = storage.getWord(key); existing && !existing->isDeleted) {
      const ConfirmRequest already{QStringLiteral("提示"), QStringLiteral("\"%1\" 已在单词本中").arg(word),
                                   QStringLiteral("确定"), QString(), false};
      co_await host->confirm(already);
      co_return;
    }
    const auto settings = storage.getSettings();
    const bool loggedIn = settings && settings->isLoggedIn();
    // Logged in, the dialog shows the entry while it asks: the lookup runs
    // meanwhile and goes with this flow (the screen closing ends both).
    const std::unique_ptr<WordLookup, LaterDelete> lookup(loggedIn ? new WordLookup(key) : nullptr);
    if (lookup) lookup->start();
    const QString choice = co_await showAddWordDialog(word, loggedIn, lookup.get());
    // The provider is checked after the dialog, not before it: it is a QPointer and may have
    // become null while the learner was deciding.
    if (choice.isEmpty() || !_wordProvider) co_return;
    const QString group = currentGroupId();
    const bool withMeaning = choice == QStringLiteral("add_with_meaning");
    std::shared_ptr<Word> added;
    // Finished includes the case where the dictionary has no entry, so entry() may be empty here.
    // If the learner confirms before the answer arrives, the other branch leaves the work to the
    // provider and waits for it.
    if (withMeaning && lookup && lookup->finished()) {
      added = _wordProvider->addWordWithEntry(group, sentenceId, key, lookup->entry());
    } else {
      added = co_await _wordProvider->addWordFromSentence(group, sentenceId, key, !withMeaning);
    }
    QString text;
    if (!withMeaning) text = QStringLiteral("已添加 \"%1\" 到单词本").arg(word);
    else if (added && WordProvider::hasMeaning(added->meaning))
      text = QStringLiteral("已添加 \"%1\" 到单词本并获取释义").arg(word);
    // Added without a meaning: the review screen asks the dictionary again later.
    else text = QStringLiteral("已添加 \"%1\" 到单词本，但词典中没有找到它的释义").arg(word);
    host->showSnackBar(text, std::chrono::milliseconds(2000));
  } catch (const std::exception& error) {
    // A failed write ends the tap without a message.
    qDebug().noquote() << "PlayerPage.onWordTap: " + QString::fromUtf8(error.what());
  }
}

// Checks the sentence against storage, adds it to the current group's pool, then closes the view,
// reloads the list and shows a note, in that order.
ScreenFlow<> PlayerCapture::actuallyAddToPool(std::shared_ptr<Sentence> sentence) {
  if (!sentence) co_return;
  StorageService& storage = StorageService::instance();
  // The view may be older than the sentences: an import or a recognition
  // replaced them while it was open.
  if (const auto live = storage.getSentenceById(sentence->id); !live || live->isDeleted) {
    closeDetail();
    if (DialogHost* host = dialogHost()) {
      host->showSnackBar(QStringLiteral("该句子已被替换，未加入复习池"), std::chrono::milliseconds(2000));
    }
    co_return;
  }
  try {
    storage.addSentenceToReviewPool(sentence->id, currentGroupId());
  } catch (const std::exception& error) {
    qDebug().noquote() << "PlayerPage.addToPool: " + QString::fromUtf8(error.what());
    // Leaving here keeps the detail view open and skips the success note, so the learner can try
    // again.
    co_return;
  }
  // Cleared before the reload, so a sentencesReloaded() call made during it finds no open view to
  // check.
  _detailSentence.reset();
  emit detailChanged();
  if (_context.reloadSentences) _context.reloadSentences();
  if (DialogHost* host = dialogHost()) host->showSnackBar(QStringLiteral("已加入复习池"), std::chrono::milliseconds(2000));
}

}  // namespace sonavi
