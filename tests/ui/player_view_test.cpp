/*
 * Drives the player page inside the real application window while a scripted fake takes the place
 * of the audio backend. The fixture is a template over the window fixture, so the same helpers
 * serve both the plain tests and those that run against a service. A test stores a file and its
 * sentences, opens the page, reports positions and states through the fake, lets the window
 * settle, and then reads items by name and the seeks the fake noted. The fake belongs to a player
 * shared by the process, so its state can carry over from one test to the next. Training modes are
 * saved before the page opens, or applied to the open page through its drill.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

#include "audio/audio_test_support.h"
#include "support/await_task.h"
#include "models/audio_file.h"
#include "models/folder.h"
#include "models/sentence.h"
#include "providers/folder_provider.h"
#include "providers/word_provider.h"
#include "platform/voice_recorder.h"
#include "services/cloud/ecdict_service.h"
#include "screens/player/drill/training_modes.h"
#include "services/storage/storage_service.h"
#include "services/audio/audio_service.h"
#include "services/audio/sentence_recordings.h"
#include "utils/date_utils.h"
#include "screens/player/player_page.h"
#include "service_window_fixture.h"
#include "window_fixture.h"

namespace sonavi {
namespace {

// The player screen in the real window over a scripted player: the view's
// bindings, the scroll, the detail view and the player's dialogs.
template <class Window>
class PlayerViewFixture : public Window {
 protected:
  using Window::_dir;
  using Window::_shell;
  using Window::require;
  using Window::settle;
  void SetUp() override {
    // The shared player of this process is made from this backend on first use.
    registerAudioPlayerBackend([] { return std::make_unique<test::FakeAudioPlayer>(); });
    // Runs after the registration, so that anything in the window's set-up that touches the shared
    // player already gets the fake.
    Window::SetUp();
    // The cast gives null if the shared player was made from some other backend. The assertion
    // then ends the set-up and the test body is skipped, but TearDown still runs, which is why it
    // checks the pointer.
    _player = dynamic_cast<test::FakeAudioPlayer*>(&AudioService::instance().player());
    ASSERT_NE(_player, nullptr);
  }
  void TearDown() override {
    // The player outlives the window and the test, so it is told to stop playing here. Its
    // position is not reset, and a later test in the same process may find it anywhere in the
    // file.
    if (_player) _player->emitState(false, ProcessingState::ready);
    Window::TearDown();
  }
  StorageService& storage() { return StorageService::instance(); }

  // Puts a three-byte stub on disk, so that the path exists, and stores a record pointing to it.
  // The sort order is one past the folder's highest, which places the new file last.
  std::shared_ptr<AudioFile> addFile(const QString& folderId, const QString& name) {
    const QString path = _dir.file(name);
    test::writeAll(path, "ID3");
    auto file = std::make_shared<AudioFile>();
    file->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    file->folderId = folderId;
    file->fileName = name;
    file->filePath = path;
    // The record says 60, while the first test expects 1:30 in the window, so that label follows
    // the player and not this field.
    file->duration = 60;
    file->createdAt = AppDateUtils::now();
    file->sortOrder = storage().getMaxSortOrder(folderId) + 1;
    storage().addAudioFile(file);
    return file;
  }
  // Stores eight sentences with fixed ids, s_view_0 to s_view_7, which the tests use to look them
  // up again. The two text lists must stay equally long, because the loop counts over the English
  // one and indexes the Chinese one with the same number. The empty sixth translation is there for
  // the placeholder check in the detail view.
  void addSentences(const QString& fileId) {
    const QStringList english = {
        "Good morning, everyone.",
        "Today we are going to talk about the weather.",
        "It has been raining all week, and the rivers are high.",
        "But the forecast says the sun will come out tomorrow.",
        "Don't forget to bring an umbrella, just in case.",
        "Well-known sayings aren't always right (or are they?) — judge for yourself.",
        "See you next time.",
        "Thanks for listening."};
    const QStringList chinese = {"大家早上好。", "今天我们来谈谈天气。", "这一整周都在下雨，河水涨得很高。",
                                 "不过天气预报说明天会出太阳。", "别忘了带把伞，以防万一。", "", "下次见。",
                                 "感谢收听。"};
    std::vector<std::shared_ptr<Sentence>> sentences;
    for (int i = 0; i < english.size(); ++i) {
      auto s = std::make_shared<Sentence>();
      s->id = QStringLiteral("s_view_%1").arg(i);
      s->audioFileId = fileId;
      // Times are in milliseconds: sentence i covers 3.5 s and is followed by a 0.5 s gap.
      // Sentence 2 is 8 to 11.5 s and sentence 6 is 24 to 27.5 s. The positions and seeks in the
      // tests are worked out from this, in microseconds.
      s->startTime = i * 4000.0;
      s->endTime = i * 4000.0 + 3500.0;
      s->englishText = english[i];
      s->chineseText = chinese[i];
      // The third sentence alone starts in the review pool, so its card shows the check mark and
      // the sixth can be seen to join later.
      s->inReviewPool = i == 2;
      sentences.push_back(s);
    }
    storage().addSentences(sentences);
  }
  // The file most tests play: eight sentences in a folder of its own.
  std::shared_ptr<AudioFile> addWeatherReport() {
    const auto folder = _shell->folderProvider()->createFolder(QStringLiteral("BBC 六分钟英语"));
    auto file = addFile(folder->id, QStringLiteral("weather_report.mp3"));
    addSentences(file->id);
    return file;
  }
  void openPlayer(const QString& fileId) {
    _shell->scaffold()->pushRoute(QStringLiteral("PlayerPage"), {{QStringLiteral("audioFileId"), fileId}});
    settle();
  }
  // The state object is a child of the page item and is found by its object name. Null comes back
  // when either is missing, so callers assert on it before use.
  QObject* pageState() {
    QQuickItem* page = require(QStringLiteral("playerPage"));
    return page ? page->findChild<QObject*>(QStringLiteral("playerPageState")) : nullptr;
  }
  // A missing item gives an empty string. A check against "" therefore leans on require() having
  // reported the absence.
  QString text(const QString& name) {
    QQuickItem* found = require(name);
    return found ? found->property("text").toString() : QString();
  }

  // Sentences of the given lengths (ms) one after another, 200 ms apart.
  void addShortSentences(const QString& fileId, const QStringList& english, const QList<int>& lengths) {
    // The lengths list needs at least as many entries as the English one, since the loop indexes
    // both. Ids begin with s_short_, so they do not clash with those of addSentences().
    std::vector<std::shared_ptr<Sentence>> sentences;
    double at = 0;
    for (int i = 0; i < english.size(); ++i) {
      auto s = std::make_shared<Sentence>();
      s->id = QStringLiteral("s_short_%1").arg(i);
      s->audioFileId = fileId;
      s->startTime = at;
      s->endTime = at + lengths[i];
      s->englishText = english[i];
      sentences.push_back(s);
      // With lengths 1400, 1500 and 3200 the sentences cover 0 to 1400, 1600 to 3100 and 3300 to
      // 6500 ms.
      at += lengths[i] + 200;
    }
    storage().addSentences(sentences);
  }
  // The modes are kept per folder and saved before the page is pushed, so that the page comes up
  // with them in force. A second call for the same folder saves over the first.
  void openWithModes(const QString& folderId, const QString& fileId, const TrainingModes& modes) {
    storage().saveTrainingModesForFolder(folderId, modes.encode());
    openPlayer(fileId);
  }
  PlayerPageState* playerState() { return qobject_cast<PlayerPageState*>(pageState()); }
  // Missing items fail the test rather than crash it.
  bool visible(const QString& name) {
    QQuickItem* found = require(name);
    return found && found->isVisible();
  }
  // Reads the card's own highlight flag. False also stands for a missing card, in which case
  // require() has already failed the test.
  bool lit(const QString& card) {
    QQuickItem* found = require(card);
    return found && found->property("isCurrent").toBool();
  }

  // Not owned: it points into the shared player held by AudioService, and is null until SetUp has
  // found the fake.
  test::FakeAudioPlayer* _player = nullptr;
};

using PlayerViewTest = PlayerViewFixture<WindowTest>;

// Follows one path through the page: position to current card, card to detail view, tapped word to
// the word store, and finally the sentence to the review pool.
TEST_F(PlayerViewTest, SentencesFollowThePositionAndTheDetailViewCapturesWords) {
  const auto file = addWeatherReport();
  openPlayer(file->id);
  EXPECT_EQ(shownTitle(), "weather_report.mp3");
  EXPECT_FALSE(require("playerLoading")->isVisible());
  // Nothing has been clicked yet, so this one call comes from opening the page itself.
  EXPECT_EQ(_player->playCalls, 1);
  EXPECT_EQ(text("durationText"), "1:30");  // the player's own duration

  _player->emitPosition(Micros(25'000'000));  // the seventh sentence, below the fold
  settle();
  QObject* state = pageState();
  ASSERT_NE(state, nullptr);
  // 25 s falls in 24 to 27.5 s, the span of the sentence with index 6.
  EXPECT_EQ(state->property("currentSentenceIndex").toInt(), 6);
  QQuickItem* list = require("sentenceList");
  QQuickItem* current = require("sentenceCard6");
  ASSERT_NE(current, nullptr);
  // Scrolled so that the card's bottom is at the list's bottom.
  const double cardBottom = current->mapToItem(list, QPointF(0, current->height())).y();
  EXPECT_NEAR(cardBottom, list->height(), 2.0);
  EXPECT_EQ(text("positionText"), "0:25");
  EXPECT_TRUE(require("poolCheck2")->isVisible());
  screenshot("player_sentences");

  // Tapping a card plays from its start.
  click(require("sentenceText6"));
  // Card 6 starts at 6 x 4000 ms, which is 24'000'000 microseconds. The position was 25 s, so a
  // seek to the current place would not pass.
  EXPECT_EQ(_player->seeks.back().first, Micros(24'000'000));

  // The plus button of the sixth card opens its detail view.
  _player->emitPosition(Micros(21'000'000));
  // 21 s lies in the span of sentence 5, from 20 to 23.5 s. That is the sentence with the hyphen,
  // the apostrophe and no translation.
  settle();
  click(require("addSentenceButton5"));
  settle();
  EXPECT_TRUE(require("sentenceDetailView")->isVisible());
  EXPECT_FALSE(require("sentenceList")->isVisible());
  // The hyphenated word must be one link, not two, or a tap would capture half of it.
  EXPECT_TRUE(text("detailSentence").contains("href=\"Well-known\""));
  EXPECT_EQ(text("detailTranslation"), "暂无翻译");
  screenshot("player_detail");

  // Calls the handler by name instead of clicking the link, whose place in the text depends on the
  // layout. A wrong method name would not stop the build; it would show as the missing dialog
  // below.
  QMetaObject::invokeMethod(state->property("capture").value<QObject*>(), "tapWord", Q_ARG(QString, QStringLiteral("aren't")));
  settle();
  ASSERT_NE(item("addWordDialogTitle"), nullptr);
  EXPECT_EQ(text("addWordDialogMessage"), "是否将单词 \"aren't\" 添加到单词本？");
  EXPECT_FALSE(require("addWordWithMeaning")->isVisible());  // logged out
  screenshot("player_add_word_dialog");
  click(require("addWordOnly"));
  settle();
  // item() is used where absence is the expected result, since require() fails the test on a
  // missing item.
  EXPECT_EQ(item("addWordDialogTitle"), nullptr);
  ASSERT_TRUE(storage().getWord("aren't"));
  EXPECT_EQ(storage().getByWord("aren't").size(), 1u);

  settle(2300);  // the snack bar over the button goes first
  click(require("addSentenceToPoolButton"));
  settle();
  EXPECT_FALSE(require("sentenceDetailView")->isVisible());
  // This sentence was stored outside the pool, so the flag can only come from the button.
  EXPECT_TRUE(storage().getSentenceById("s_view_5")->inReviewPool);
}

// Takes one sentence through a whole dictation round: clip, typing, grading, answer, leaving the
// field and coming back, then the next sentence.
TEST_F(PlayerViewTest, DictationTakesTheTypedAnswerAndShowsTheWordsInColour) {
  const auto file = addWeatherReport();
  TrainingModes modes;
  modes.dictation = true;
  modes.hideChinese = true;
  storage().saveTrainingModesForFolder(file->folderId, modes.encode());
  openPlayer(file->id);
  EXPECT_EQ(text("modesSummary"), "盲听 · 听写");
  EXPECT_TRUE(require("dictationPanel")->isVisible());
  EXPECT_TRUE(require("hiddenEnglish0")->isVisible());
  EXPECT_EQ(require("hiddenEnglish0")->property("label").toString(), "听写后显示英文 · 点击显示");

  // The clip ends: the keyboard is in the field, and the player's keys are typing there.
  _player->emitState(false, ProcessingState::completed);
  settle();
  QQuickItem* field = require("dictationField");
  EXPECT_TRUE(field->hasActiveFocus());
  // The first card is in view, the scroll asked for while loading done once laid out.
  EXPECT_DOUBLE_EQ(require("sentenceList")->property("contentY").toDouble(), 0.0);
  for (const char c : std::string("good morning every one")) QTest::keyClick(_window, c);
  settle(100);
  QObject* state = pageState();
  // All 22 characters must arrive, the spaces included, although Space pauses the player when the
  // page itself has the focus.
  EXPECT_EQ(state->property("dictation").value<QObject*>()->property("dictationText").toString(), "good morning every one");
  EXPECT_DOUBLE_EQ(_player->speed(), 1.0);
  // This Enter grades the answer. Once the sentence is graded, Enter in the field moves on
  // instead, as the end of the test checks.
  QTest::keyClick(_window, Qt::Key_Return);
  settle();
  EXPECT_TRUE(require("dictationPieces")->isVisible());
  // The sentence has three words. "good" and "morning" match without regard to case or comma, but
  // "every one" is not "everyone", so the score is 2 of 3, rounded to 67%.
  EXPECT_EQ(text("dictationScore"), "听对 2/3 · 67%");
  EXPECT_FALSE(require("hiddenEnglish0")->isVisible());
  EXPECT_EQ(text("dictationNote0"), "听写 1 次 · 最佳 67%");
  screenshot("player_mode_dictation");

  // Tab shows the answer; Escape gives the keys back to the player.
  QTest::keyClick(_window, Qt::Key_Tab);
  settle();
  EXPECT_EQ(text("dictationAnswer"), "答案：Good morning, everyone.");
  EXPECT_TRUE(field->hasActiveFocus());
  QTest::keyClick(_window, Qt::Key_Escape);
  settle();
  EXPECT_FALSE(field->hasActiveFocus());
  // Enter on the page goes back into the field; Enter there goes on.
  QTest::keyClick(_window, Qt::Key_Return);
  settle();
  EXPECT_TRUE(field->hasActiveFocus());
  QTest::keyClick(_window, Qt::Key_Return);
  settle();
  EXPECT_EQ(state->property("currentSentenceIndex").toInt(), 1);
  // This reads the input field's own text: the answer to the previous sentence must not be left in
  // it.
  EXPECT_EQ(text("dictationField"), "");
  EXPECT_FALSE(require("dictationPieces")->isVisible());
  screenshot("player_mode_dictation_next");
}

// The file is stored without sentences, so the page has to offer the subtitle import and still let
// speed, pause and loop mode work.
TEST_F(PlayerViewTest, SpeedDialogKeysAndTheEmptySentenceState) {
  const auto folder = _shell->folderProvider()->createFolder(QStringLiteral("TED 演讲"));
  const auto file = addFile(folder->id, QStringLiteral("talk_without_text.mp3"));
  openPlayer(file->id);
  EXPECT_TRUE(require("emptySentences")->isVisible());
  EXPECT_TRUE(require("emptyImportSubtitleButton")->isVisible());
  screenshot("player_empty");

  click(require("speedButton"));
  settle();
  ASSERT_NE(item("speedDialogTitle"), nullptr);
  screenshot("player_speed_dialog");
  click(require("speedChoice4"));
  settle();
  EXPECT_EQ(item("speedDialogTitle"), nullptr);
  EXPECT_EQ(text("speedText"), "1.5x");
  EXPECT_DOUBLE_EQ(_player->speed(), 1.5);

  // Space pauses while the page has the focus.
  ASSERT_TRUE(_player->playing());
  QTest::keyClick(_window, Qt::Key_Space);
  settle(100);
  EXPECT_FALSE(_player->playing());

  click(require("loopModeButton"));
  settle(100);
  EXPECT_EQ(pageState()->property("loopMode").toString(), "all");
  // The choice is read back under the folder's id, not the file's, because that is where the loop
  // mode is kept.
  EXPECT_EQ(storage().getLoopModeForFolder(folder->id), LoopMode::all);
}

TEST_F(PlayerViewTest, SentenceButtonsBesideTheFileButtonsStepBySentence) {
  const auto file = addWeatherReport();
  openPlayer(file->id);
  QQuickItem* previous = require("previousSentenceButton");
  QQuickItem* next = require("nextSentenceButton");
  ASSERT_NE(previous, nullptr);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(previous->property("tooltip").toString(), "上一句（←）");
  EXPECT_EQ(next->property("tooltip").toString(), "下一句（→）");
  EXPECT_EQ(require("previousFileButton")->property("tooltip").toString(), "上一个文件");
  EXPECT_EQ(require("nextFileButton")->property("tooltip").toString(), "下一个文件");
  // In the row: |<  <  -10  play  +10  >  >|.
  const auto xOf = [&](const char* name) { return require(name)->mapToScene(QPointF(0, 0)).x(); };
  EXPECT_LT(xOf("previousFileButton"), xOf("previousSentenceButton"));
  EXPECT_LT(xOf("previousSentenceButton"), xOf("skipBackwardButton"));
  EXPECT_LT(xOf("skipForwardButton"), xOf("nextSentenceButton"));
  EXPECT_LT(xOf("nextSentenceButton"), xOf("nextFileButton"));

  _player->emitPosition(Micros(9'000'000));  // the third sentence
  settle();
  click(next);
  settle(100);
  // 9 s is in sentence 2 (8 to 11.5 s), so the next one starts at 3 x 4 s = 12 s.
  EXPECT_EQ(_player->seeks.back().first, Micros(12'000'000));
  _player->emitPosition(Micros(12'100'000));
  settle();
  click(previous);
  settle(100);
  // The position is 0.1 s into sentence 3. Going back must reach the start of sentence 2 at 8 s,
  // not the start of sentence 3 at 12 s.
  EXPECT_EQ(_player->seeks.back().first, Micros(8'000'000));
  hover(next);
  settle(700);
  screenshot("player_sentence_buttons");
}

TEST_F(PlayerViewTest, ShortSentencesDictatedTogetherAreLitTogether) {
  const auto folder = _shell->folderProvider()->createFolder(QStringLiteral("日常对话"));
  const auto file = addFile(folder->id, QStringLiteral("short_lines.mp3"));
  // Under the shortest length of 3 s the first two are one unit.
  addShortSentences(file->id, {"Hi, Tom.", "How are you today?", "I'm fine, thanks, and you?"}, {1400, 1500, 3200});
  TrainingModes modes;
  modes.dictation = true;
  openWithModes(folder->id, file->id, modes);
  EXPECT_TRUE(lit("sentenceCard0"));
  EXPECT_TRUE(lit("sentenceCard1"));
  EXPECT_FALSE(lit("sentenceCard2"));
  EXPECT_TRUE(visible("dictationUnitNote"));
  EXPECT_EQ(text("dictationUnitNote"), "本题包含 2 句");
  _player->emitPosition(Micros(2'000'000));  // the clip plays on into the second line
  settle();
  // 2 s is within the second line (1.6 to 3.1 s). The highlight belongs to the whole unit, so the
  // first card must not go dark.
  EXPECT_TRUE(lit("sentenceCard0"));
  EXPECT_TRUE(lit("sentenceCard1"));
  _player->emitState(false, ProcessingState::completed);
  settle();
  // Typing starts after the clip has been reported as completed, since that is what puts the focus
  // in the field.
  for (const char c : std::string("hi tom how are you today")) QTest::keyClick(_window, c);
  QTest::keyClick(_window, Qt::Key_Return);
  settle();
  // Both lines are graded as one answer: two words from the first and four from the second.
  EXPECT_EQ(text("dictationScore"), "听对 6/6 · 100%");
  screenshot("player_mode_dictation_joined");
}

TEST_F(PlayerViewTest, EveryTrainingModeAsTheLearnerSeesIt) {
  const auto file = addWeatherReport();
  struct Case {
    const char* screenshot;
    TrainingModes modes;
    QString summary;
  };
  TrainingModes autoPause;
  autoPause.autoPause = true;
  TrainingModes repeat;
  repeat.repeats = 3;
  repeat.ladderStart = 0.75;
  repeat.ladderStep = 0.15;
  TrainingModes shadowing;
  shadowing.autoPause = true;
  shadowing.gapFactor = 1.5;
  TrainingModes blind;
  blind.hideEnglish = true;
  blind.hideChinese = true;
  // The expected summaries come from the same summary() the modes offer, so this checks that the
  // window shows that text, not how it is worded.
  const Case cases[] = {
      {"player_mode_autopause", autoPause, autoPause.summary()},
      {"player_mode_repeat", repeat, repeat.summary()},
      {"player_mode_shadowing", shadowing, shadowing.summary()},
      {"player_mode_blind", blind, blind.summary()},
  };
  for (const Case& c : cases) {
    // Each round saves its modes over those of the round before, as the file and folder stay the
    // same.
    openWithModes(file->folderId, file->id, c.modes);
    EXPECT_EQ(text("modesSummary"), c.summary) << c.screenshot;
    // The first clip ends: the pause, the next pass or the countdown shows.
    _player->emitPosition(Micros(3'500'000));
    // Sentence 0 ends at 3.5 s, so the position and the completed state together describe the end
    // of its clip.
    _player->emitState(false, ProcessingState::completed);
    settle();
    // Modes that run the sentences themselves have a status row to show. The blind case only hides
    // text, so the placeholder on the second card is checked instead.
    if (c.modes.drivesSentences()) {
      EXPECT_TRUE(visible("drillStatusRow")) << c.screenshot;
    } else {
      EXPECT_TRUE(visible("hiddenEnglish1")) << c.screenshot;
    }
    screenshot(QString::fromLatin1(c.screenshot));
    // The page is popped before the next round, or the pages would pile up and names would match
    // more than one item.
    _shell->scaffold()->maybePop();
    settle();
  }
}

// A microphone that records at once and keeps a finished file on stop.
class ViewRecorder : public VoiceRecorder {
 public:
  bool hasInputDevice() const override { return true; }
  void start(const QString& path) override {
    _path = path;
    _recording = true;
    _clock.start();
  }
  bool isRecording() const override { return _recording; }
  std::chrono::milliseconds recordedLength() const override {
    // A fixed length, whatever time has really passed, keeps the status text and its screenshot
    // the same from run to run.
    return std::chrono::milliseconds(_recording ? 2300 : 0);
  }
  std::chrono::milliseconds stop() override {
    _recording = false;
    // The recordings folder may not exist yet, and the write below needs it.
    QDir().mkpath(QFileInfo(_path).absolutePath());
    test::writeAll(_path, "RIFF voice");
    return std::chrono::milliseconds(2300);
  }
  // Nothing is written before stop(), so a cancelled recording leaves no file to remove.
  void cancel() override { _recording = false; }

 private:
  QString _path;
  bool _recording = false;
  QElapsedTimer _clock;
};

TEST_F(PlayerViewTest, RecordingShowsItsStatusAndTheCardKeepsIt) {
  const auto file = addWeatherReport();
  openPlayer(file->id);
  PlayerPageState* state = playerState();
  ASSERT_NE(state, nullptr);
  state->setVoiceRecorder(std::make_unique<ViewRecorder>());
  QTest::keyClick(_window, Qt::Key_V);
  settle(300);
  EXPECT_TRUE(state->recording()->isRecording());
  EXPECT_TRUE(visible("recordingStatusRow"));
  EXPECT_TRUE(text("recordingStatus").startsWith("录音中"));
  screenshot("player_mode_recording");
  // The index is taken before stopping, so the checks below look at the sentence that was recorded
  // even if the page moves on.
  const int recorded = state->currentSentenceIndex();
  click(require("recordButton"));  // stop
  settle(300);
  EXPECT_FALSE(state->recording()->isRecording());
  EXPECT_TRUE(state->recording()->hasRecordingAt(recorded)) << recorded;
  EXPECT_TRUE(visible(QStringLiteral("recordingNote%1").arg(recorded))) << recorded;
}

// The player against the reference service, logged in: the add-word dialog
// shows what the dictionary says before the learner decides.
class PlayerServiceViewTest : public PlayerViewFixture<ServiceWindowTest> {
 protected:
  void SetUp() override {
    PlayerViewFixture<ServiceWindowTest>::SetUp();
    // The dictionary client is a process-wide instance, so it is pointed at this test's service,
    // whose address is available after the base set-up.
    EcdictService::instance().http().setBaseUrl(QString::fromStdString(_service->baseUrl()));
    logIn(QStringLiteral("learner@example.com"));
  }
  // Waits for the dialog's lookup to answer.
  void waitForLookup() {
    // Waits while the status is missing or still says the lookup is running, for at most 100
    // rounds of 100 ms, about 10 s. Running out is not reported here; the caller's assertions on
    // the dialog show it.
    for (int i = 0; i < 100 && (!item("addWordLookupStatus") || item("addWordLookupStatus")->property("text") ==
                                                                     QStringLiteral("正在查询释义…"));
         ++i) {
      settle(100);
    }
    settle(300);
  }
};

// Covers both answers of the dictionary: a word with an entry, which can be added with its
// meaning, and one without, which can be added only as it stands.
TEST_F(PlayerServiceViewTest, TheAddWordDialogShowsTheEntryOrSaysThereIsNone) {
  const auto file = addWeatherReport();
  openPlayer(file->id);
  click(require("addSentenceButton1"));
  settle();
  QObject* state = pageState();
  QMetaObject::invokeMethod(state->property("capture").value<QObject*>(), "tapWord", Q_ARG(QString, QStringLiteral("weather")));
  waitForLookup();
  ASSERT_NE(item("addWordDialogTitle"), nullptr);
  EXPECT_TRUE(visible("addWordEntry"));
  EXPECT_EQ(text("dictionaryWord"), "weather");
  EXPECT_FALSE(text("dictionaryTranslation").isEmpty());
  EXPECT_TRUE(visible("addWordWithMeaning"));
  screenshot("player_add_word_entry");
  click(require("addWordWithMeaning"));
  settle(500);
  const auto weather = storage().getWord("weather");
  ASSERT_TRUE(weather);
  EXPECT_TRUE(WordProvider::hasMeaning(weather->meaning));

  settle(2300);  // the snack bar goes
  // The word is passed straight to the handler, so it need not occur in the sentence on display.
  QMetaObject::invokeMethod(state->property("capture").value<QObject*>(), "tapWord", Q_ARG(QString, QStringLiteral("It's")));
  waitForLookup();
  ASSERT_NE(item("addWordDialogTitle"), nullptr);
  EXPECT_EQ(text("addWordLookupStatus"), "词典中没有找到这个词的释义");
  EXPECT_FALSE(visible("addWordEntry"));
  // Nothing to add but the word itself.
  EXPECT_FALSE(visible("addWordWithMeaning"));
  screenshot("player_add_word_no_entry");
  click(require("addWordOnly"));
  settle(500);
  // The word is looked up in lower case, while the message further down keeps the capital it was
  // tapped with.
  const auto its = storage().getWord("it's");
  ASSERT_TRUE(its);
  EXPECT_FALSE(its->meaning);
  EXPECT_EQ(require("snackBar")->property("text").toString(), "已添加 \"It's\" 到单词本");
}

// The shadowing check in the window, through the service's Whisper recogniser
// with the tests' tiny model: the learner's recording of the third sentence
// (espeak-ng) says its first six words of eleven.
class PlayerShadowingViewTest : public PlayerServiceViewTest {
 protected:
  std::vector<std::string> serviceArgs() const override {
    return {"--dev", "--recogniser", "whisper", "--asr-model", "tiny", "--asr-threads", "2"};
  }
};

TEST_F(PlayerShadowingViewTest, TheCheckShowsTheWordsSaidTheShareAndThePace) {
  const auto file = addWeatherReport();
  openPlayer(file->id);
  _player->emitPosition(Micros(9'000'000));
  settle();
  ASSERT_EQ(pageState()->property("currentSentenceIndex").toInt(), 2);
  // The recording is placed exactly where the page looks for that of sentence 2, the current one
  // at 9 s.
  const QString path = *SentenceRecordings(storage().dataDirectory()).pathFor(QStringLiteral("s_view_2"));
  QDir().mkpath(QFileInfo(path).path());
  QProcess speak;
  speak.start("espeak-ng", {"-v", "en-us+klatt", "-s", "150", "-w", path, "It has been raining all week."});
  // Needs espeak-ng on the machine. If it cannot start, waitForFinished() returns false and the
  // test ends here rather than checking an absent recording.
  ASSERT_TRUE(speak.waitForFinished(30000) && speak.exitCode() == 0);
  QObject* recording = pageState()->property("recording").value<QObject*>();
  // The file was written without the page's recorder, so the change signal is raised by hand to
  // make the buttons look again.
  QMetaObject::invokeMethod(recording, "recordingChanged");
  settle();
  EXPECT_FALSE(visible("shadowingPanel"));
  QQuickItem* button = require("shadowingCheckButton");
  ASSERT_TRUE(button->isEnabled());
  click(button);
  // A short wait, meant to catch the page while the check is still running; a longer one could
  // miss that state.
  settle(50);
  EXPECT_TRUE(visible("shadowingChecking"));
  EXPECT_FALSE(button->isEnabled());
  // Recognition runs in the service and takes its time: up to 200 rounds of 100 ms, about 20 s,
  // before the assertion below gives up.
  for (int i = 0; i < 200 && !recording->property("hasShadowingCheck").toBool(); ++i) settle(100);
  ASSERT_TRUE(recording->property("hasShadowingCheck").toBool());
  settle();
  EXPECT_TRUE(visible("shadowingPanel"));
  EXPECT_FALSE(visible("shadowingChecking"));
  // Six of the eleven words were spoken, and 6/11 is 54.5%, shown as 55%.
  EXPECT_EQ(text("shadowingScore"), "跟读完整度 55%");
  // The figure itself depends on the speech synthesis and the recogniser, so only the label in
  // front of it is fixed.
  EXPECT_TRUE(text("shadowingRhythm").startsWith("语速 ")) << text("shadowingRhythm").toStdString();
  EXPECT_EQ(text("shadowingNote"), "消耗 1 点 · 余额 99 点 · 只看是否读全与语速，不评判发音");
  EXPECT_TRUE(visible("shadowingPiece0"));
  // Pieces are numbered from 0, so piece 10 is the eleventh word: the words not spoken are shown
  // as well.
  EXPECT_TRUE(visible("shadowingPiece10"));
  EXPECT_TRUE(button->isEnabled());
  screenshot("player_shadowing_check");
}

// A recording appearing puts the delete button in its own place: the
// headphones do not move under the pointer.
TEST_F(PlayerViewTest, TheRecordingButtonsKeepTheirPlacesWhenARecordingAppears) {
  const auto file = addWeatherReport();
  openPlayer(file->id);
  QQuickItem* compare = require("compareButton");
  QQuickItem* remove = require("deleteRecordingButton");
  const QPointF compareBefore = compare->mapToScene(QPointF(0, 0));
  const QPointF recordBefore = require("recordButton")->mapToScene(QPointF(0, 0));
  EXPECT_FALSE(remove->isEnabled());
  // The button is transparent and disabled, not taken out of the row, so it already holds its
  // place before a recording exists.
  EXPECT_EQ(remove->opacity(), 0.0);
  EXPECT_FALSE(compare->isEnabled());

  // The current sentence's recording, as V leaves it (the shared player may stand anywhere in the
  // file when an earlier test of this process played it).
  const int current = std::max(0, pageState()->property("currentSentenceIndex").toInt());
  const QString path =
      *SentenceRecordings(storage().dataDirectory()).pathFor(QStringLiteral("s_view_%1").arg(current));
  QDir().mkpath(QFileInfo(path).path());
  test::writeAll(path, "RIFF");
  QMetaObject::invokeMethod(pageState()->property("recording").value<QObject*>(), "recordingChanged");
  settle();
  EXPECT_TRUE(compare->isEnabled());
  EXPECT_TRUE(remove->isEnabled());
  EXPECT_EQ(remove->opacity(), 1.0);
  EXPECT_EQ(compare->mapToScene(QPointF(0, 0)), compareBefore);
  EXPECT_EQ(require("recordButton")->mapToScene(QPointF(0, 0)), recordBefore);
  // The delete button must not lie where the headphones are, or a click meant for one would hit
  // the other.
  EXPECT_NE(remove->mapToScene(QPointF(0, 0)), compareBefore);
  screenshot("player_recording_buttons");
}

// A drill's pass line and hints show without moving what is around them: the
// tools stay under the pointer when a drill starts, and the cards stay put as
// the hint comes and goes after each sentence.
TEST_F(PlayerViewTest, TheDrillsLinesMoveNeitherTheToolsNorTheCards) {
  const auto file = addWeatherReport();
  openPlayer(file->id);
  PlayerPageState* state = playerState();
  ASSERT_NE(state, nullptr);
  const auto yOf = [&](const char* name) { return require(name)->mapToScene(QPointF(0, 0)).y(); };
  const double toolsBefore = yOf("recordButton");

  struct Step {
    const char* what;
    std::function<void()> act;
    QString pass;
    QString hint;
  };
  TrainingModes autoPause;
  autoPause.autoPause = true;
  TrainingModes ladder;
  ladder.autoPause = true;
  ladder.repeats = 3;
  ladder.ladderStart = 0.75;
  ladder.ladderStep = 0.15;
  // Plays the end of a clip as the player reports it: completed first, then ready again, so that
  // the next pass starts from a ready player.
  const auto endPass = [this] {
    _player->emitState(false, ProcessingState::completed);
    _player->emitState(false, ProcessingState::ready);
  };
  // The steps build on one another and their order matters: Space, for instance, can play the next
  // sentence only after the one before has ended. With three repeats the line counts the pass now
  // due, so it reads 2/3 once pass 1 has ended. It stays at 3/3 after the last pass, when the hint
  // appears.
  const Step steps[] = {
      {"auto-pause starts", [&] { test::await(state->drill()->applyModesFlow(autoPause)); }, "", ""},
      {"the sentence ends", endPass, "", "按空格或 → 继续"},
      {"Space plays the next", [&] { QTest::keyClick(_window, Qt::Key_Space); }, "", ""},
      {"a ladder starts", [&] { test::await(state->drill()->applyModesFlow(ladder)); }, "第 1/3 遍", ""},
      {"pass 1 ends", endPass, "第 2/3 遍", ""},
      {"pass 2 ends", endPass, "第 3/3 遍", ""},
      {"pass 3 ends", endPass, "第 3/3 遍", "按空格或 → 继续"},
  };
  std::optional<double> cardsAt;
  for (const Step& step : steps) {
    step.act();
    settle();
    // Empty is an expected text here, and text() requires the item, so the line must exist even
    // when it has nothing to say.
    EXPECT_EQ(text("passText"), step.pass) << step.what;
    EXPECT_EQ(text("drillHint"), step.hint) << step.what;
    EXPECT_EQ(yOf("recordButton"), toolsBefore) << step.what;
    const double cards = yOf("sentenceList");
    // The cards' place is taken after the first step, not before it, so starting the first drill
    // may move them. From then on they must not move at all, while the tools are held to their
    // place from before any drill.
    if (!cardsAt) cardsAt = cards;
    EXPECT_EQ(cards, *cardsAt) << step.what;
  }
  screenshot("player_drill_lines");

  // Dictation's panel opens below the tools too.
  TrainingModes dictation;
  dictation.dictation = true;
  // Dictation replaces the ladder on the open page, and the tools are still compared with their
  // place before the first drill.
  test::await(state->drill()->applyModesFlow(dictation));
  settle();
  EXPECT_TRUE(visible("dictationPanel"));
  EXPECT_EQ(yOf("recordButton"), toolsBefore);
}

}  // namespace
}  // namespace sonavi
