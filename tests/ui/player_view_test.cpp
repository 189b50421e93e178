#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include "audio/audio_test_support.h"
#include "models/audio_file.h"
#include "models/folder.h"
#include "models/sentence.h"
#include "providers/folder_provider.h"
#include "screens/player/training_modes.h"
#include "services/storage/storage_service.h"
#include "services/audio/audio_service.h"
#include "services/audio/sentence_recordings.h"
#include "utils/date_utils.h"
#include "window_fixture.h"

namespace sonavi {
namespace {

// The player screen in the real window over a scripted player: the view's
// bindings, the scroll, the detail view and the player's dialogs.
class PlayerViewTest : public WindowTest {
 protected:
  void SetUp() override {
    // The shared player of this process is made from this backend on first use.
    registerAudioPlayerBackend([] { return std::make_unique<test::FakeAudioPlayer>(); });
    WindowTest::SetUp();
    _player = dynamic_cast<test::FakeAudioPlayer*>(&AudioService::instance().player());
    ASSERT_NE(_player, nullptr);
  }
  void TearDown() override {
    if (_player) _player->emitState(false, ProcessingState::ready);
    WindowTest::TearDown();
  }
  StorageService& storage() { return StorageService::instance(); }

  std::shared_ptr<AudioFile> addFile(const QString& folderId, const QString& name) {
    const QString path = _dir.file(name);
    test::writeAll(path, "ID3");
    auto file = std::make_shared<AudioFile>();
    file->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    file->folderId = folderId;
    file->fileName = name;
    file->filePath = path;
    file->duration = 60;
    file->createdAt = AppDateUtils::now();
    file->sortOrder = storage().getMaxSortOrder(folderId) + 1;
    storage().addAudioFile(file);
    return file;
  }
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
      s->startTime = i * 4000.0;
      s->endTime = i * 4000.0 + 3500.0;
      s->englishText = english[i];
      s->chineseText = chinese[i];
      s->inReviewPool = i == 2;
      sentences.push_back(s);
    }
    storage().addSentences(sentences);
  }
  void openPlayer(const QString& fileId) {
    _shell->scaffold()->pushRoute(QStringLiteral("PlayerPage"), {{QStringLiteral("audioFileId"), fileId}});
    settle();
  }
  QObject* pageState() {
    QQuickItem* page = require(QStringLiteral("playerPage"));
    return page ? page->findChild<QObject*>(QStringLiteral("playerPageState")) : nullptr;
  }
  QString text(const QString& name) { return require(name)->property("text").toString(); }

  test::FakeAudioPlayer* _player = nullptr;
};

TEST_F(PlayerViewTest, SentencesFollowThePositionAndTheDetailViewCapturesWords) {
  const auto folder = _shell->folderProvider()->createFolder(QStringLiteral("BBC 六分钟英语"));
  const auto file = addFile(folder->id, QStringLiteral("weather_report.mp3"));
  addSentences(file->id);
  openPlayer(file->id);
  EXPECT_EQ(shownTitle(), "weather_report.mp3");
  EXPECT_FALSE(require("playerLoading")->isVisible());
  EXPECT_EQ(_player->playCalls, 1);
  EXPECT_EQ(text("durationText"), "1:30");  // the player's own duration

  _player->emitPosition(Micros(25'000'000));  // the seventh sentence, below the fold
  settle();
  QObject* state = pageState();
  ASSERT_NE(state, nullptr);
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
  EXPECT_EQ(_player->seeks.back().first, Micros(24'000'000));

  // The plus button of the sixth card opens its detail view.
  _player->emitPosition(Micros(21'000'000));
  settle();
  click(require("addSentenceButton5"));
  settle();
  EXPECT_TRUE(require("sentenceDetailView")->isVisible());
  EXPECT_FALSE(require("sentenceList")->isVisible());
  EXPECT_TRUE(text("detailSentence").contains("href=\"Well-known\""));
  EXPECT_EQ(text("detailTranslation"), "暂无翻译");
  screenshot("player_detail");

  QMetaObject::invokeMethod(state, "tapWord", Q_ARG(QString, QStringLiteral("aren't")));
  settle();
  ASSERT_NE(item("addWordDialogTitle"), nullptr);
  EXPECT_EQ(text("addWordDialogMessage"), "是否将单词 \"aren't\" 添加到单词本？");
  EXPECT_FALSE(require("addWordWithMeaning")->isVisible());  // logged out
  screenshot("player_add_word_dialog");
  click(require("addWordOnly"));
  settle();
  EXPECT_EQ(item("addWordDialogTitle"), nullptr);
  ASSERT_TRUE(storage().getWord("aren't"));
  EXPECT_EQ(storage().getByWord("aren't").size(), 1u);

  settle(2300);  // the snack bar over the button goes first
  click(require("addSentenceToPoolButton"));
  settle();
  EXPECT_FALSE(require("sentenceDetailView")->isVisible());
  EXPECT_TRUE(storage().getSentenceById("s_view_5")->inReviewPool);
}

TEST_F(PlayerViewTest, DictationTakesTheTypedAnswerAndShowsTheWordsInColour) {
  const auto folder = _shell->folderProvider()->createFolder(QStringLiteral("BBC 六分钟英语"));
  const auto file = addFile(folder->id, QStringLiteral("weather_report.mp3"));
  addSentences(file->id);
  TrainingModes modes;
  modes.dictation = true;
  modes.hideChinese = true;
  storage().saveTrainingModesForFolder(folder->id, modes.encode());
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
  EXPECT_EQ(state->property("dictationText").toString(), "good morning every one");
  EXPECT_DOUBLE_EQ(_player->speed(), 1.0);
  QTest::keyClick(_window, Qt::Key_Return);
  settle();
  EXPECT_TRUE(require("dictationPieces")->isVisible());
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
  EXPECT_EQ(text("dictationField"), "");
  EXPECT_FALSE(require("dictationPieces")->isVisible());
  screenshot("player_mode_dictation_next");
}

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
  EXPECT_EQ(storage().getLoopModeForFolder(folder->id), LoopMode::all);
}

// A recording appearing puts the delete button in its own place: the
// headphones do not move under the pointer.
TEST_F(PlayerViewTest, TheRecordingButtonsKeepTheirPlacesWhenARecordingAppears) {
  const auto folder = _shell->folderProvider()->createFolder(QStringLiteral("BBC 六分钟英语"));
  const auto file = addFile(folder->id, QStringLiteral("weather_report.mp3"));
  addSentences(file->id);
  openPlayer(file->id);
  QQuickItem* compare = require("compareButton");
  QQuickItem* remove = require("deleteRecordingButton");
  const QPointF compareBefore = compare->mapToScene(QPointF(0, 0));
  const QPointF recordBefore = require("recordButton")->mapToScene(QPointF(0, 0));
  EXPECT_FALSE(remove->isEnabled());
  EXPECT_EQ(remove->opacity(), 0.0);
  EXPECT_FALSE(compare->isEnabled());

  // The first sentence's recording, as V leaves it.
  const QString path = *SentenceRecordings(storage().dataDirectory()).pathFor(QStringLiteral("s_view_0"));
  QDir().mkpath(QFileInfo(path).path());
  test::writeAll(path, "RIFF");
  QMetaObject::invokeMethod(pageState(), "recordingChanged");
  settle();
  EXPECT_TRUE(compare->isEnabled());
  EXPECT_TRUE(remove->isEnabled());
  EXPECT_EQ(remove->opacity(), 1.0);
  EXPECT_EQ(compare->mapToScene(QPointF(0, 0)), compareBefore);
  EXPECT_EQ(require("recordButton")->mapToScene(QPointF(0, 0)), recordBefore);
  EXPECT_NE(remove->mapToScene(QPointF(0, 0)), compareBefore);
  screenshot("player_recording_buttons");
}

}  // namespace
}  // namespace sonavi
