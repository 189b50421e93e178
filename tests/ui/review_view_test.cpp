/*
 * Drives the review tab through the real window: a test seeds storage, opens the tab, sends clicks
 * and keys, and reads the outcome from QML items looked up by objectName. Seeding comes before
 * openReviewTab(), and what is logged later reaches the screen through a notification, as in
 * reviewOnDays(). The seeding helpers date their cards an hour back so that they are due at once.
 * The animations and page changes take time, so checks follow a settle() or the short wait inside
 * key(). Screenshots record the look; the assertions cover texts, visibility and stored values.
 */
#include <QDir>
#include <QGuiApplication>

#include "audio/audio_test_support.h"
#include "models/audio_file.h"
#include "models/group.h"
#include "models/sentence.h"
#include "models/sentence_word.h"
#include "models/word.h"
#include "providers/stats_provider.h"
#include "providers/word_provider.h"
#include "services/cloud/ecdict_service.h"
#include "services/review/review_algorithm.h"
#include "utils/date_utils.h"
#include "window_fixture.h"

namespace sonavi {
namespace {

// 86400 s times 1,000,000 gives 86,400,000,000 µs, which does not fit 32 bits; the LL suffix makes
// the multiplication 64-bit.
constexpr std::int64_t kDayMicros = 86400LL * 1000000;

// The review tab in the real window, over a fake player (the shared one and
// the pronunciation players alike) and a dictionary that nobody answers.
class ReviewViewTest : public WindowTest {
 protected:
  // Runs once, before the first SetUp() builds a window, so that players created by it already
  // come from this factory. Each call makes a new fake, not a shared instance.
  static void SetUpTestSuite() {
    registerAudioPlayerBackend([]() -> std::unique_ptr<AudioPlayer> { return std::make_unique<test::FakeAudioPlayer>(); });
  }
  void SetUp() override {
    WindowTest::SetUp();
    // A loopback address keeps dictionary lookups on this machine, so what a card shows comes from
    // the meaning the test stored.
    EcdictService::instance().http().setBaseUrl(QStringLiteral("http://127.0.0.1:9"));
  }
  StorageService& storage() { return StorageService::instance(); }

  // Stores a word that is due now: its next review is set 3600 s into the past. Without a meaning
  // the answer side has no dictionary card to show and offers to fetch one instead.
  void addWord(const QString& text, const std::optional<QString>& meaning = std::nullopt,
               const QString& group = QStringLiteral("default")) {
    auto word = ReviewAlgorithm::createNewWord(text, group);
    word->meaning = meaning;
    word->nextReview = AppDateUtils::now().addMicros(-3600LL * 1000000);
    storage().addWord(word);
  }
  // Stores a due sentence in the default group's review pool. All sentences share the audio record
  // "file-1", which the first call creates and later calls find.
  void addSentence(const QString& id, const QString& english, const QString& chinese, double start, double end) {
    if (!storage().getAudioFile("file-1")) {
      auto file = std::make_shared<AudioFile>();
      file->id = "file-1";
      file->folderId = "folder-1";
      file->fileName = "bbc_6min_running.mp3";
      file->filePath = _dir.file("bbc_6min_running.mp3");
      // Three bytes are enough here, because the fake player stands in for real decoding; the path
      // just has to exist.
      test::writeAll(file->filePath, "ID3");
      storage().addAudioFile(file);
    }
    auto s = std::make_shared<Sentence>();
    s->id = id;
    s->audioFileId = "file-1";
    s->startTime = start;
    s->endTime = end;
    s->englishText = english;
    s->chineseText = chinese;
    storage().addSentences({s});
    storage().addSentenceToReviewPool(id, "default");
    // The date is set after the sentence has joined the pool, on the object storage returns, and
    // then saved. In this order a date given by the pool step cannot replace the overdue one.
    auto stored = storage().getSentenceById(id);
    stored->nextReview = AppDateUtils::now().addMicros(-3600LL * 1000000);
    stored->save();
  }
  // Ties a word to a sentence, which puts the sentence among the related ones on that word's
  // answer side. Two links for "run" give the counter "1 / 2".
  void link(const QString& sentenceId, const QString& word) {
    auto l = std::make_shared<SentenceWord>();
    l->sentenceId = sentenceId;
    l->word = word;
    l->addedAt = AppDateUtils::now();
    storage().addSentenceWord(l);
  }
  // One logged rating on each of the last `days` days, today included.
  void reviewOnDays(int days) {
    // i = 0 is now and each step goes back 24 hours, so days = 3 logs now, 24 h ago and 48 h ago.
    // Calling it again with a larger number logs the recent days again; the streak still counts
    // days, not entries.
    for (int i = 0; i < days; ++i) {
      const DateTime at = AppDateUtils::now().addMicros(-i * kDayMicros);
      ReviewLog::storeEntry(ReviewLog::makeEntry("word", QStringLiteral("streak%1").arg(i), ReviewRating::good, at,
                                                 1, 3, 2.5, 2.5, "default"));
    }
    // The entries went straight to the log, past the screen's own rating path, so the provider has
    // to be told before the new streak shows.
    _shell->statsProvider()->notifyListeners();
    settle(200);
  }
  void openReviewTab() {
    _shell->scaffold()->switchToTab(1);
    settle();
    ASSERT_NE(item("reviewPage"), nullptr);
  }
  // The key goes to the window and from there to whatever holds the focus, as a user's would. The
  // wait lets the event loop handle it before the next check.
  void key(int k) {
    QTest::keyClick(_window, static_cast<Qt::Key>(k));
    QTest::qWait(100);
  }
  // Reads the QML "text" property by name, so it works for any item type that has one; an item
  // without it yields an empty string.
  QString text(const QString& name) { return require(name)->property("text").toString(); }
};

// Line breaks written as backslash and n, as the dictionary sends them.
const char* kRunEntry = R"({"word":"run","phonetic":"rʌn","definition":"move fast by using one's feet\\nbe in charge of",
  "translation":"vi. 跑, 奔跑\\nvt. 管理, 经营\\nn. 跑步","pos":"v:80/n:20","collins":5,"oxford":1,"tag":"zk gk cet4  ky",
  "bnc":105,"frq":140,"exchange":"d:ran/p:run/3:runs/i:running/0:run","detail":null,"audio":null,"matchedBy":"exact"})";

// Three words are stored but two are counted, since "bonjour" lies in another group. With nothing
// logged yet the streak starts at 0.
TEST_F(ReviewViewTest, HomeShowsTheCountsOfTheCurrentGroupAndEachStreakColour) {
  addWord("run", QString::fromUtf8(kRunEntry));
  addWord("walk");
  addWord("bonjour", std::nullopt, "group_fr");
  addSentence("s1", "I run every morning before work.", "我每天上班前跑步。", 1000, 4200);
  openReviewTab();
  EXPECT_EQ(text("reviewTitle"), "复习 · 默认分组");
  EXPECT_EQ(text("dueWordCount"), "2");
  EXPECT_EQ(text("dueSentenceCount"), "1");
  EXPECT_EQ(text("streakFlameText"), "已经连续学习 0 天");
  screenshot("review_home");

  int logged = 0;
  // The loop calls storeEntry 3 + 5 + 7 + 14 = 29 times, yet the last text must say 14. The
  // assertion checks the number; the colour is left to the screenshots.
  for (int days : {3, 5, 7, 14}) {
    reviewOnDays(days);
    logged = days;
    EXPECT_EQ(text("streakFlameText"), QStringLiteral("已经连续学习 %1 天").arg(logged));
    screenshot(QStringLiteral("review_streak_%1").arg(days));
  }
}

// The session starts as run, walk. Rating 1 sends "run" behind "walk", rating 3 finishes "walk",
// and rating 4 on the returning "run" ends the session and brings the celebration.
TEST_F(ReviewViewTest, AWordCardBeforeAndAfterTheAnswerByKeyboardThenTheCelebration) {
  addWord("run", QString::fromUtf8(kRunEntry));
  addWord("walk");
  addSentence("s1", "I run every morning before work, even when it rains.", "我每天上班前跑步，即使下雨也不例外。", 1000,
              4200);
  addSentence("s2", "She runs a small bakery downtown.", "她在市中心经营一家小面包店。", 5000, 7600);
  link("s1", "run");
  link("s2", "run");
  openReviewTab();
  click(require("startWordReviewButton"));
  settle();
  EXPECT_EQ(text("reviewProgress"), "第 1 个 / 共 2 个");
  EXPECT_EQ(text("reviewWord"), "run");
  EXPECT_TRUE(require("showAnswerButton")->isVisible());
  EXPECT_TRUE(require("removeFromPoolAction")->isVisible());
  screenshot("review_word_question");

  key(Qt::Key_3);  // hidden answer: no rating
  EXPECT_EQ(text("reviewWord"), "run");
  key(Qt::Key_Space);
  settle();
  EXPECT_FALSE(require("showAnswerButton")->isVisible());
  EXPECT_TRUE(require("dictionaryCard")->isVisible());
  // The JSON has two backslashes before the n, which decode to one backslash and an n. The card
  // must turn that pair into a real line break.
  EXPECT_EQ(text("dictionaryTranslation"), "vi. 跑, 奔跑\nvt. 管理, 经营\nn. 跑步");
  // The tag string has two spaces before "ky"; four tags are expected, with no empty one between
  // them.
  EXPECT_EQ(text("dictionaryTags"), "zk · gk · cet4 · ky");
  EXPECT_EQ(text("dictionaryFrequency"), "BNC #105  |  FRQ #140");
  EXPECT_EQ(text("relatedCounter"), "1 / 2");
  EXPECT_EQ(text("ratingInterval3"), "1天");
  EXPECT_EQ(text("ratingInterval4"), "4天");
  screenshot("review_word_answer");
  // Scrolls down so that the related sentences are in the screenshot.
  require("wordReview")->setProperty("contentY", 560);
  settle(200);
  screenshot("review_word_answer_related");

  key(Qt::Key_1);  // 重来: "walk" next, "run" later
  EXPECT_EQ(text("reviewWord"), "walk");
  key(Qt::Key_Space);
  settle();
  EXPECT_TRUE(require("noMeaningRow")->isVisible());
  EXPECT_TRUE(require("fetchMeaningButton")->isVisible());
  screenshot("review_word_no_meaning");
  // The search starts at the bottom rating row, because findIn() returns the first match in
  // depth-first order and a pill of the same name elsewhere would otherwise be taken.
  click(findIn(require("wordRatingsBottom"), "ratingPill3"));
  EXPECT_EQ(text("reviewWord"), "run");
  // The repeated card does not raise the total to 3.
  EXPECT_EQ(text("reviewProgress"), "第 1 个 / 共 2 个");
  key(Qt::Key_Space);
  key(Qt::Key_4);
  // A longer wait than elsewhere, for the celebration to come up before it is checked.
  settle(1200);
  ASSERT_TRUE(require("celebrationOverlay")->isVisible());
  EXPECT_EQ(text("celebrationTitle"), "单词复习完成！");
  EXPECT_EQ(text("xpText"), "+30 XP");
  screenshot("review_celebration");
  click(require("celebrationContinueButton"));
  settle();
  EXPECT_TRUE(require("reviewHome")->isVisible());
  EXPECT_EQ(text("dueWordCount"), "0");
  // The saved interval equals the 4 days that pill 4 offered at first, although "run" was failed
  // once in this session.
  EXPECT_EQ(storage().getWord("run")->interval, 4);
}

// The translation stays hidden until Space reveals it. For a new sentence pill 3 offers 3 days,
// where a new word gets 1.
TEST_F(ReviewViewTest, ASentenceCardPlaysItsClipAndShowsTheTranslation) {
  addSentence("s1", "I run every morning before work, even when it rains.", "我每天上班前跑步，即使下雨也不例外。", 1000,
              4200);
  openReviewTab();
  click(require("startSentenceReviewButton"));
  settle();
  EXPECT_EQ(text("reviewSentence"), "I run every morning before work, even when it rains.");
  EXPECT_FALSE(require("reviewTranslation")->isVisible());
  screenshot("review_sentence_question");
  key(Qt::Key_Space);
  settle();
  EXPECT_TRUE(require("reviewTranslation")->isVisible());
  EXPECT_EQ(text("ratingInterval3"), "3天");
  screenshot("review_sentence_answer");
  key(Qt::Key_3);
  settle(1200);
  EXPECT_EQ(text("xpText"), "+15 XP");
}

TEST_F(ReviewViewTest, TheDeckExportSheetListsWhatCanGoIntoTheDeck) {
  addWord("run");
  addWord("abandon");
  openReviewTab();
  ASSERT_TRUE(require("ankiExportAction")->isVisible());
  EXPECT_FALSE(require("ankiExportProgress")->isVisible());
  click(require("ankiExportAction"));
  settle();
  // Part names repeat in each choice, so the row is found first and the part is searched inside
  // it.
  const auto row = [&](const char* name, const char* part) {
    return require(name)->findChild<QQuickItem*>(part)->property("text").toString();
  };
  EXPECT_EQ(row("ankiExportChoice0", "ankiExportChoiceLabel"), "全部复习池");
  EXPECT_EQ(row("ankiExportChoice0", "ankiExportChoiceSubtitle"), "句子: 0 | 单词: 2");
  EXPECT_EQ(row("ankiExportChoice1", "ankiExportChoiceLabel"), "分组：默认分组");
  screenshot("review_anki_export_sheet");
  click(require("ankiExportClose"));
  settle();
  // Closing must take the dialog out of the window, not merely hide it.
  EXPECT_EQ(item("ankiExportDialog"), nullptr);
}

TEST_F(ReviewViewTest, TheGroupSheetCreatesAndSwitchesGroups) {
  addWord("run");
  auto cet = std::make_shared<Group>();
  cet->id = "group_1";
  cet->name = "六级核心词";
  cet->createdAt = AppDateUtils::now();
  storage().addGroup(cet);
  addWord("abandon", std::nullopt, "group_1");
  addWord("absorb", std::nullopt, "group_1");
  openReviewTab();
  click(require("groupManagerAction"));
  settle();
  ASSERT_NE(item("groupManagerContent"), nullptr);
  // Row 0 is the default group and carries the check mark because it is the current one.
  EXPECT_TRUE(require("groupManagerRow0")->findChild<QQuickItem*>("groupManagerRowCheck")->isVisible());
  EXPECT_EQ(require("groupManagerRow1")->findChild<QQuickItem*>("groupManagerRowSubtitle")->property("text").toString(),
            "单词: 2 | 句子: 0");
  screenshot("review_group_sheet");

  click(require("groupManagerCreateRow"));
  settle();
  QQuickItem* field = require("groupNameField");
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->hasActiveFocus());
  // Typed as real key events, which also proves that the field takes input without a click.
  for (const char c : std::string("  ")) QTest::keyClick(_window, c);
  click(require("createGroupConfirm"));  // blank: the dialog stays
  ASSERT_NE(item("groupNameField"), nullptr);
  // Set as a property, since keyClick() with a char cannot type Chinese. The spaces around the
  // name must be gone from the new row below.
  field->setProperty("text", QStringLiteral("  雅思听力  "));
  screenshot("review_group_create");
  click(require("createGroupConfirm"));
  settle();
  ASSERT_NE(item("groupManagerRow2"), nullptr);
  EXPECT_EQ(require("groupManagerRow2")->findChild<QQuickItem*>("groupManagerRowName")->property("text").toString(),
            "雅思听力");
  screenshot("review_group_sheet_created");

  // Picking a row both switches the group and closes the sheet. The due count of 2 belongs to
  // "abandon" and "absorb"; the default group has one word.
  click(require("groupManagerRow1"));
  settle();
  EXPECT_EQ(item("groupManagerContent"), nullptr);
  EXPECT_EQ(text("reviewTitle"), "复习 · 六级核心词");
  EXPECT_EQ(text("dueWordCount"), "2");
}

}  // namespace
}  // namespace sonavi

namespace sonavi {
namespace {

// The streak badge pulses only where it is seen: on the review home, not
// behind a review card, not on another tab; and it rests after a few pulses,
// so a home nobody touches is not redrawn either.
TEST_F(ReviewViewTest, TheStreakFlamePulsesOnlyWhileItIsShown) {
  addWord("run", QString::fromUtf8(kRunEntry));
  openReviewTab();
  // A QPointer turns null when the item is destroyed, which the last check relies on: leaving the
  // tab may delete the page or keep it.
  QPointer<QQuickItem> flame = require("reviewStreak");
  ASSERT_NE(flame, nullptr);
  EXPECT_TRUE(flame->property("pulsing").toBool()) << "shown on the home";

  QObject* state = require("reviewPage")->findChild<QObject*>("reviewPageState");
  ASSERT_NE(state, nullptr);
  // The state is known here as a plain QObject, so its methods are called by name through the
  // meta-object.
  QMetaObject::invokeMethod(state, "startWordReview");
  settle(300);
  ASSERT_EQ(state->property("mode").toInt(), 1);
  EXPECT_FALSE(flame->property("pulsing").toBool()) << "hidden behind the word card";

  int frames = 0;
  // frameSwapped fires once per presented frame. The lambda holds a reference to the local
  // counter, so it is disconnected as soon as the second is over.
  const auto counting = QObject::connect(_window, &QQuickWindow::frameSwapped, [&] { ++frames; });
  settle(1000);
  QObject::disconnect(counting);
  // Continuous animation at 60 Hz would give about 60 frames in this second; fewer than 5 leaves
  // room for a stray repaint.
  EXPECT_LT(frames, 5) << "a card that nobody touches is not redrawn 60 times a second";

  QMetaObject::invokeMethod(state, "backToHome");
  settle(300);
  EXPECT_TRUE(flame->property("pulsing").toBool()) << "back on the home";
  // With the 300 ms before it, the pulses must have ended about 4.1 s after the return to the
  // home.
  settle(3800);
  EXPECT_FALSE(flame->property("pulsing").toBool()) << "resting after its pulses";
  frames = 0;
  const auto resting = QObject::connect(_window, &QQuickWindow::frameSwapped, [&] { ++frames; });
  settle(1000);
  QObject::disconnect(resting);
  EXPECT_LT(frames, 5) << "a home nobody touches is not redrawn 60 times a second";
  _shell->scaffold()->switchToTab(0);
  settle(300);
  EXPECT_TRUE(!flame || !flame->property("pulsing").toBool()) << "the review tab is not shown";
}

}  // namespace
}  // namespace sonavi
