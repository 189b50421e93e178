/*
 * Follows a word from a tap in the sentence detail view into the word book, and a sentence from
 * there into the review pool. A scripted HTTP server stands in for the dictionary, and the
 * fixture's host supplies dialog answers and records dialogs, confirmations and snack bars. A tap
 * asks the host what to do, may look the word up, then stores a word and its link to the sentence.
 * The tests judge the outcome by what storage holds, what the host was shown and how many requests
 * the server saw. Server answers and logins are set up before the tap that needs them.
 */
#include <QPointer>
#include <nlohmann/json.hpp>

#include "models/sentence_word.h"
#include "player_fixture.h"
#include "scripted_server.h"
#include "services/cloud/ecdict_service.h"
#include "services/cloud/service_url.h"
#include "services/storage/storage_service.h"
#include "screens/player/capture/sentence_detail_view.h"

namespace sonavi {
namespace {

using test::Answer;
using test::await;
using test::PlayerTest;
using test::ScriptedServer;
using test::spin;

// Whitespace alone separates pieces. Cleaning keeps ASCII letters, digits, underscores, hyphens
// and apostrophes, so "café" becomes "caf" and "101!" becomes "101". Curly single quotes turn into
// straight ones, so "We’re" and "We're" give the same word. A piece with nothing left, such as
// "...", stays in the list with an empty word, so the sentence can still be shown whole.
TEST(SentenceWords, SplitsAtWhitespaceAndCleansEachPiece) {
  struct Case {
    QString text;
    QList<SentenceWordPiece> pieces;
  };
  const Case cases[] = {
      {"don't,", {{"don't,", "don't"}}},
      {"well-known.", {{"well-known.", "well-known"}}},
      {"(Hello)", {{"(Hello)", "Hello"}}},
      {"café", {{"café", "caf"}}},
      {"—", {{"—", ""}}},
      {"-", {{"-", "-"}}},
      {"Room 101!", {{"Room", "Room"}, {"101!", "101"}}},
      {"  Wait…  what?\tNo\n", {{"Wait…", "Wait"}, {"what?", "what"}, {"No", "No"}}},
      {"“Quoted” snake_case", {{"“Quoted”", "Quoted"}, {"snake_case", "snake_case"}}},
      {"... !", {{"...", ""}, {"!", ""}}},
      {"We’re it’s he’ll I’ll ‘til", {{"We’re", "We're"}, {"it’s", "it's"}, {"he’ll", "he'll"}, {"I’ll", "I'll"},
                                      {"‘til", "'til"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitSentenceWords(c.text), c.pieces) << c.text.toStdString();
}

// Fixture with one local file and two timed sentences: s_1 has a translation, s_2 has none.
class WordCaptureTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    _server = std::make_unique<ScriptedServer>();
    ServiceUrl::set(_server->url());
    // Each test starts its own server, while the dictionary service is a shared instance, so its
    // base URL has to be set again here.
    EcdictService::instance().http().setBaseUrl(_server->url());
    // By default the dictionary knows no word and has no pronunciation. A test that needs an entry
    // registers another answer for the same path, which takes the place of this one.
    _server->on("GET", "/api/ecdict/query", Answer{404, R"({"error":"not found"})"});
    _server->on("GET", "/api/ecdict/tts", Answer{404, "{}"});
    _file = addLocalFile(QStringLiteral("talk.mp3"));
    _sentence = addTimed(_file->id, "s_1", 0, 3000, "Running, (Hello) world!", "跑步，你好世界！");
    _other = addTimed(_file->id, "s_2", 3000, 6000, "Hello again.");
  }
  void TearDown() override {
    // The base fixture is taken down while the server still exists; the server goes last.
    PlayerTest::TearDown();
    _server.reset();
  }
  // Answers the exact text asked for and gives 404 for anything else, so a test also proves which
  // form of the word was sent. The headword may differ from it, as "run" does for "running". The
  // handler copies its strings because it outlives this call.
  void dictionaryKnows(const std::string& tapped, const std::string& headword, const std::string& translation) {
    _server->on("GET", "/api/ecdict/query", [=](const test::SeenRequest& request) {
      if (request.param("word") != tapped) return Answer{404, R"({"error":"not found"})"};
      nlohmann::ordered_json entry = {{"word", headword}, {"phonetic", "rʌn"}, {"translation", translation}};
      return Answer{200, entry.dump()};
    });
  }
  PlayerPageState& detailOf(int index) {
    auto& page = openLoaded(_file->id);
    page.capture()->openDetail(index);
    // This has to be EXPECT: the ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(page.capture()->showsDetail());
    return page;
  }
  // Stores a word whose ease factor, review date and group differ from those of a new word, so a
  // test can tell a carried-over schedule from a fresh one.
  std::shared_ptr<Word> storedWord(const QString& key, std::int64_t interval, const std::optional<QString>& meaning) {
    auto word = std::make_shared<Word>();
    word->word = key;
    word->interval = interval;
    word->easeFactor = 2.1;
    word->nextReview = DateTime::utc(2030, 1, 2, 3, 4);
    word->groupId = QStringLiteral("group_7");
    word->meaning = meaning;
    storage().addWord(word);
    return word;
  }
  // The ids of the sentences linked to the word, in the order storage returns them.
  QStringList linksOf(const QString& word) {
    QStringList ids;
    for (const auto& link : storage().getByWord(word)) ids << link->sentenceId;
    return ids;
  }

  std::unique_ptr<ScriptedServer> _server;
  std::shared_ptr<AudioFile> _file;
  std::shared_ptr<Sentence> _sentence;
  std::shared_ptr<Sentence> _other;
};

TEST_F(WordCaptureTest, TheDetailViewShowsThePiecesAndTheTranslation) {
  auto& page = detailOf(0);
  QStringList words;
  // The pieces carry the cleaned word, so "Running," and "(Hello)" arrive without their
  // punctuation.
  for (const QVariant& piece : page.capture()->detailPieces()) words << piece.toMap().value("word").toString();
  EXPECT_EQ(words, (QStringList{"Running", "Hello", "world"}));
  EXPECT_EQ(page.capture()->detailTranslation(), "跑步，你好世界！");
  page.capture()->closeDetail();
  EXPECT_FALSE(page.capture()->showsDetail());
  page.capture()->openDetail(1);
  // The second sentence was added without a translation, so a placeholder text is shown in its
  // place.
  EXPECT_EQ(page.capture()->detailTranslation(), "暂无翻译");
}

TEST_F(WordCaptureTest, AddOnlyPausesStoresTheLowerCaseWordAndLinksItWithoutTheDictionary) {
  auto& page = detailOf(0);
  ASSERT_TRUE(_audioService->isPlaying());
  _host.dialogAnswers = {QStringLiteral("add_only")};
  // The tapped spelling appears in the dialog and the snack bar, while the word is stored and
  // linked under "hello".
  await(page.capture()->onWordTap("Hello", "s_1"));
  EXPECT_FALSE(_audioService->isPlaying());
  ASSERT_EQ(_host.dialogs.size(), 1u);
  EXPECT_EQ(_host.dialogs[0].dialog, "AddWordDialog");
  EXPECT_EQ(_host.dialogs[0].arguments.value("message").toString(), "是否将单词 \"Hello\" 添加到单词本？");
  EXPECT_FALSE(_host.dialogs[0].arguments.value("loggedIn").toBool());
  const auto word = storage().getWord("hello");
  ASSERT_TRUE(word);
  EXPECT_EQ(word->interval, 0);
  EXPECT_FALSE(word->meaning);
  EXPECT_EQ(word->groupId, "default");
  // A new word is due at once: its next review is not later than now.
  EXPECT_LE(word->nextReview.micros, AppDateUtils::now().micros);
  EXPECT_EQ(linksOf("hello"), QStringList{"s_1"});
  EXPECT_EQ(_server->count("/api/ecdict/query"), 0);
  ASSERT_EQ(_host.snackBars.size(), 1u);
  EXPECT_EQ(_host.snackBars[0].first, "已添加 \"Hello\" 到单词本");
  EXPECT_EQ(_host.snackBars[0].second, std::chrono::milliseconds(2000));
}

TEST_F(WordCaptureTest, AWordInTheBookShowsTheAlreadyDialogAndLinksNothing) {
  auto& page = detailOf(0);
  _host.dialogAnswers = {QStringLiteral("add_only")};
  await(page.capture()->onWordTap("Hello", "s_1"));
  // The book is checked before the add dialog opens, so one scripted answer is enough for both
  // taps. The second tap leads to a notice with an empty cancel text, and s_2 is not linked.
  await(page.capture()->onWordTap("Hello", "s_2"));  // the same word in another sentence
  ASSERT_EQ(_host.confirms.size(), 1u);
  EXPECT_EQ(_host.confirms[0].title, "提示");
  EXPECT_EQ(_host.confirms[0].message, "\"Hello\" 已在单词本中");
  EXPECT_TRUE(_host.confirms[0].cancelText.isEmpty());
  EXPECT_EQ(_host.dialogs.size(), 1u);
  EXPECT_EQ(linksOf("hello"), QStringList{"s_1"});
}

TEST_F(WordCaptureTest, ARemovedWordCanBeAddedAgainAsAFreshWord) {
  storedWord("hello", 12, std::nullopt);
  // Deleting marks the record and keeps it in storage. Adding the word again must clear that mark
  // and must not bring back the old interval of 12 or group_7.
  storage().deleteWord("hello");
  auto& page = detailOf(0);
  _host.dialogAnswers = {QStringLiteral("add_only")};
  await(page.capture()->onWordTap("Hello", "s_1"));
  EXPECT_TRUE(_host.confirms.empty());
  const auto word = storage().getWord("hello");
  ASSERT_TRUE(word);
  EXPECT_FALSE(word->isDeleted);
  EXPECT_EQ(word->interval, 0);
  EXPECT_EQ(word->groupId, "default");
}

TEST_F(WordCaptureTest, OnlyALoggedInUserIsOfferedTheMeaningAndACancelAddsNothing) {
  logIn();
  auto& page = detailOf(0);
  // No answer is scripted, so the dialog ends without a choice and nothing is stored or reported.
  await(page.capture()->onWordTap("world", "s_1"));  // dismissed
  EXPECT_TRUE(_host.dialogs[0].arguments.value("loggedIn").toBool());
  EXPECT_FALSE(storage().getWord("world"));
  EXPECT_TRUE(_host.snackBars.empty());
  // An answer the logged-out dialog could not have given is no answer.
  _host.dialogAnswers = {QStringLiteral("add_with_meaning")};
  EXPECT_EQ(await(page.capture()->showAddWordDialog("world", false)), "");
}

// The dictionary answers "running" with the headword "run". The new record takes interval, ease
// factor, review date and group from the old one, so the learner's progress survives the change of
// key. The sentence is linked to "run", and "running" remains as a record marked deleted.
TEST_F(WordCaptureTest, TheHeadwordTakesOverTheOldRecordWithItsSchedule) {
  logIn();
  dictionaryKnows("running", "run", "v. 跑");
  storedWord("running", 9, std::nullopt);
  const auto moved = await(_words->addWordFromSentence("group_3", "s_1", "running"));
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->word, "run");
  const auto run = storage().getWord("run");
  ASSERT_TRUE(run);
  EXPECT_EQ(run->interval, 9);
  EXPECT_DOUBLE_EQ(run->easeFactor, 2.1);
  EXPECT_EQ(run->nextReview, DateTime::utc(2030, 1, 2, 3, 4));
  EXPECT_EQ(run->groupId, "group_7");  // the old record's group, not the current one
  ASSERT_TRUE(run->meaning);
  // The meaning is stored as JSON text, which has to parse and carry the headword.
  EXPECT_EQ(nlohmann::ordered_json::parse(run->meaning->toStdString()).at("word"), "run");
  EXPECT_TRUE(storage().getWord("running")->isDeleted);
  EXPECT_EQ(linksOf("run"), QStringList{"s_1"});
  EXPECT_TRUE(linksOf("running").isEmpty());
}

TEST_F(WordCaptureTest, AddWithMeaningThroughTheTapFlowUsesTheHeadword) {
  logIn();
  dictionaryKnows("running", "run", "v. 跑");
  auto& page = detailOf(0);
  _host.dialogAnswers = {QStringLiteral("add_with_meaning")};
  await(page.capture()->onWordTap("Running", "s_1"));
  const auto run = storage().getWord("run");
  ASSERT_TRUE(run);
  EXPECT_EQ(run->interval, 0);
  // With no earlier record under "running", none is created: the entry goes straight under "run"
  // with interval 0. The message still names the word as it was tapped.
  EXPECT_FALSE(storage().getWord("running"));
  EXPECT_EQ(linksOf("run"), QStringList{"s_1"});
  EXPECT_EQ(snackTexts(), QStringList{"已添加 \"Running\" 到单词本并获取释义"});
}

// Decides by the form of the stored meaning whether the dictionary's answer replaces it. Text that
// is not a dictionary entry, an empty string and no meaning at all give way; an entry in JSON
// stays exactly as stored. The interval of 4 is kept in all four cases. There is no login here:
// addWordFromSentence does the lookup itself, and the login matters for what the dialog offers.
TEST_F(WordCaptureTest, APlainTextMeaningIsReplacedAndADictionaryMeaningKept) {
  dictionaryKnows("run", "run", "v. 跑；奔");
  struct Case {
    const char* name;
    std::optional<QString> stored;
    bool replaced;
  };
  const QString oldEntry = QStringLiteral(R"({"word":"run","translation":"旧的释义"})");
  const Case cases[] = {
      {"plain text", QStringLiteral("跑"), true},
      {"absent", std::nullopt, true},
      {"empty", QString(), true},
      {"dictionary entry", oldEntry, false},
  };
  for (const Case& c : cases) {
    storedWord("run", 4, c.stored);
    await(_words->addWordFromSentence("default", "s_1", "run"));
    const auto run = storage().getWord("run");
    ASSERT_TRUE(run->meaning) << c.name;
    if (c.replaced) {
      // The second character is found only in the dictionary's answer. Checking for the first
      // would also pass with the old plain text.
      EXPECT_TRUE(run->meaning->contains("奔")) << c.name;
    } else {
      EXPECT_EQ(*run->meaning, oldEntry) << c.name;
    }
    EXPECT_EQ(run->interval, 4) << c.name;
  }
}

TEST_F(WordCaptureTest, ADictionaryFailureAddsTheTappedWordWithoutMeaning) {
  logIn();
  _server->on("GET", "/api/ecdict/query", Answer{500, "{}"});
  auto& page = detailOf(0);
  _host.dialogAnswers = {QStringLiteral("add_with_meaning")};
  await(page.capture()->onWordTap("Running", "s_1"));
  // Without an answer there is no headword, so the word is stored under the tapped text in lower
  // case and linked as usual.
  const auto word = storage().getWord("running");
  ASSERT_TRUE(word);
  EXPECT_FALSE(word->meaning);
  EXPECT_EQ(linksOf("running"), QStringList{"s_1"});
  // Not reported as a meaning fetched.
  EXPECT_EQ(snackTexts(), QStringList{"已添加 \"Running\" 到单词本，但词典中没有找到它的释义"});
}

// The add-word dialog while it waits for the learner, and its word's lookup.
class WordLookupDialogTest : public WordCaptureTest {
 protected:
  // Taps the word with the dialog held open; the lookup the dialog binds.
  QPointer<QObject> tapAndHold(PlayerPageState& page, const QString& word) {
    // The host keeps the dialog unanswered until release() is called. The tap is therefore not
    // awaited, since it could not finish; spin() runs the event loop until the dialog is up.
    _host.holdAnswers = true;
    page.capture()->tapWord(word);
    spin(20);
    EXPECT_EQ(_host.heldCount(), 1u);
    // The check above records a failure but does not stop the function, so an empty list has to be
    // caught before back() is called.
    if (_host.dialogs.empty()) return nullptr;
    return _host.dialogs.back().arguments.value("lookup").value<QObject*>();
  }
  // Waits until the lookup has its answer (and its pronunciation, when asked).
  void waitFor(const QPointer<QObject>& lookup, const char* state, bool pronunciation = false) {
    // Gives up after 200 rounds, or as soon as the lookup is destroyed, without failing the test;
    // callers check the state afterwards. With the default argument it also waits for canPlay to
    // be false.
    for (int i = 0; i < 200 && lookup; ++i) {
      if (lookup->property("state").toString() == state && lookup->property("canPlay").toBool() == pronunciation) {
        return;
      }
      spin(10);
    }
  }
};

TEST_F(WordLookupDialogTest, LoggedInTheDialogShowsTheEntryBeforeTheLearnerDecides) {
  logIn();
  dictionaryKnows("running", "run", "v. 跑");
  _server->on("GET", "/api/ecdict/tts", Answer{200, "ID3 run", "audio/mpeg"});
  auto& page = detailOf(0);
  const QPointer<QObject> lookup = tapAndHold(page, "Running");
  ASSERT_TRUE(lookup);
  waitFor(lookup, "found", true);
  EXPECT_EQ(lookup->property("state").toString(), "found");
  EXPECT_EQ(lookup->property("statusText").toString(), "");
  const QVariantMap card = lookup->property("card").toMap();
  EXPECT_EQ(card.value("word").toString(), "run");
  // The server sends the bare phonetic text; the card puts the slashes around it.
  EXPECT_EQ(card.value("phonetic").toString(), "/rʌn/");
  EXPECT_EQ(card.value("translation").toString(), "v. 跑");
  EXPECT_TRUE(lookup->property("canPlay").toBool());
  EXPECT_TRUE(lookup->property("offersMeaning").toBool());
  EXPECT_FALSE(storage().getWord("run"));  // nothing added before the answer

  // The learner's choice comes only now, so the steps after it must use the entry the dialog
  // already fetched rather than ask again.
  _host.release(QStringLiteral("add_with_meaning"));
  spin(50);
  const auto run = storage().getWord("run");
  ASSERT_TRUE(run);
  EXPECT_TRUE(WordProvider::hasMeaning(run->meaning));
  EXPECT_EQ(linksOf("run"), QStringList{"s_1"});
  EXPECT_EQ(_server->count("/api/ecdict/query"), 1);  // the dialog's answer is used
  EXPECT_EQ(snackTexts(), QStringList{"已添加 \"Running\" 到单词本并获取释义"});
  spin(20);
  EXPECT_FALSE(lookup);  // gone with the flow
}

TEST_F(WordLookupDialogTest, AWordTheDictionaryLacksIsAddedAndSaidToHaveNoMeaning) {
  logIn();  // the dictionary knows nothing: lookup and pronunciation 404
  auto& page = detailOf(0);
  const QPointer<QObject> lookup = tapAndHold(page, "It's");
  ASSERT_TRUE(lookup);
  waitFor(lookup, "missing");
  EXPECT_EQ(lookup->property("state").toString(), "missing");
  EXPECT_EQ(lookup->property("statusText").toString(), "词典中没有找到这个词的释义");
  EXPECT_FALSE(lookup->property("canPlay").toBool());
  EXPECT_TRUE(lookup->property("card").toMap().isEmpty());
  EXPECT_FALSE(lookup->property("offersMeaning").toBool());

  _host.release(QStringLiteral("add_with_meaning"));
  spin(50);
  // Added under its own text without a meaning, as a word without an entry is.
  const auto word = storage().getWord("it's");
  ASSERT_TRUE(word);
  EXPECT_FALSE(word->meaning);
  EXPECT_EQ(word->interval, 0);
  EXPECT_EQ(linksOf("it's"), QStringList{"s_1"});
  // A missing entry also means no request for a pronunciation.
  EXPECT_EQ(_server->count("/api/ecdict/tts"), 0);
  EXPECT_EQ(snackTexts(), QStringList{"已添加 \"It's\" 到单词本，但词典中没有找到它的释义"});
}

TEST_F(WordLookupDialogTest, LoggedOutNothingIsLookedUp) {
  auto& page = detailOf(0);
  const QPointer<QObject> lookup = tapAndHold(page, "Hello");
  // Without a login the dialog is given no lookup object, and adding the bare word still works.
  EXPECT_FALSE(lookup);
  _host.release(QStringLiteral("add_only"));
  spin(50);
  EXPECT_EQ(_server->count("/api/ecdict/query"), 0);
  EXPECT_TRUE(storage().getWord("hello"));
}

TEST_F(WordLookupDialogTest, TheScreenClosingWhileTheLookupWaitsLeavesNothingBehind) {
  logIn();
  // The answer has to come late: the test first sees the state "looking" and then closes the
  // screen before the entry arrives.
  _server->on("GET", "/api/ecdict/query",
              Answer{200, R"({"word":"world","translation":"n. 世界"})", "application/json", 300});
  auto& page = detailOf(0);
  const QPointer<QObject> lookup = tapAndHold(page, "world");
  ASSERT_TRUE(lookup);
  EXPECT_EQ(lookup->property("state").toString(), "looking");
  EXPECT_EQ(lookup->property("statusText").toString(), "正在查询释义…");
  // Destroys the page, so the reference named page must not be used from here on.
  _page.reset();
  // The dialog is still open: its lookup takes the answer, the screen is not touched.
  waitFor(lookup, "found");
  ASSERT_TRUE(lookup);
  EXPECT_EQ(lookup->property("card").toMap().value("translation").toString(), "n. 世界");
  // The dialog's answer arrives after its screen has gone. The flow has to notice this and end
  // without storing the word or showing a message, and the lookup is released with it.
  _host.release(QStringLiteral("add_with_meaning"));
  spin(50);
  EXPECT_FALSE(lookup);  // gone with the flow
  EXPECT_FALSE(storage().getWord("world"));
  EXPECT_TRUE(_host.snackBars.empty());
}

TEST_F(WordCaptureTest, TheSentenceJoinsThePoolInTheCurrentGroup) {
  auto group = Group::defaultGroup();
  group->id = QStringLiteral("group_5");
  group->isDefault = false;
  storage().addGroup(group);
  auto settings = storage().getSettings();
  // The current group is read from the settings, so the group and the settings are both saved
  // before the sentence is added.
  settings->currentGroupId = QStringLiteral("group_5");
  storage().saveSettings(settings);
  auto& page = detailOf(0);
  page.capture()->addDetailToPool();
  spin(20);
  // Adding closes the detail view, stores the sentence in the current group with interval 1 and
  // updates the list the page shows.
  EXPECT_FALSE(page.capture()->showsDetail());
  const auto stored = storage().getSentenceById("s_1");
  EXPECT_TRUE(stored->inReviewPool);
  EXPECT_EQ(stored->groupId, "group_5");
  EXPECT_EQ(stored->interval, 1);
  EXPECT_TRUE(page.sentencesVariant().at(0).toMap().value("inPool").toBool());
  EXPECT_EQ(_host.snackBars.back(), std::make_pair(QStringLiteral("已加入复习池"), std::chrono::milliseconds(2000)));
  // A sentence already in the pool does not open again; a notice takes the place of the detail
  // view.
  page.capture()->openDetail(0);
  EXPECT_FALSE(page.capture()->showsDetail());
  EXPECT_EQ(_host.snackBars.back(),
            std::make_pair(QStringLiteral("该句子已在复习池中"), std::chrono::milliseconds(2000)));
}

TEST_F(WordCaptureTest, AScreenClosedWhileTheDialogIsOpenAddsNothing) {
  auto& page = detailOf(0);
  _host.holdAnswers = true;
  page.capture()->tapWord("Hello");
  spin(20);
  ASSERT_EQ(_host.heldCount(), 1u);
  // The same rule as for a waiting lookup, here without a login: an answer given after the page is
  // destroyed stores nothing. The reference named page is not used after this.
  _page.reset();
  _host.release(QStringLiteral("add_only"));
  spin(20);
  EXPECT_FALSE(storage().getWord("hello"));
}

}  // namespace
}  // namespace sonavi
