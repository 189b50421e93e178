/*
 * Drives the state object behind the library tab without a user interface: a test fills the
 * storage, calls rebuild() and reads the lists and maps that the cards would show. What is read is
 * a snapshot, so a direct change to the storage stays unseen until a rebuild, which a folder
 * provider's notification or a resumed application also sets off. Listening time is the exception
 * and refreshes the goal card alone. Dialogs are answered from lists queued on the host before a
 * flow starts, and the host's records show what was asked. Navigation is read back from the
 * scaffold.
 */
#include <QSignalSpy>

#include "library_fixture.h"
#include "models/review_history.h"
#include "models/word.h"
#include "screens/library/audio_library_tab.h"
#include "services/storage/listening_records.h"

namespace sonavi {
namespace {

using test::await;
using test::LibraryTest;

// Gives each test a new tab connected to the dialog host, scaffold and providers of the base
// fixture.
class AudioLibraryTabTest : public LibraryTest {
 protected:
  // The base class goes first because the host, the scaffold and the providers handed to the tab
  // are its members.
  void SetUp() override {
    LibraryTest::SetUp();
    _tab = std::make_unique<AudioLibraryTabState>();
    _tab->setDialogHost(&_host);
    _tab->setScaffold(&_scaffold);
    _tab->setFolderProvider(_folders.get());
    _tab->setAudioProvider(_audio.get());
  }
  // The tab was given plain pointers to the providers, so it has to go before the base class takes
  // them down. Resetting is harmless in the test that has already destroyed its tab.
  void TearDown() override {
    _tab.reset();
    LibraryTest::TearDown();
  }
  QVariantMap card(int i) { return _tab->folders().at(i).toMap(); }
  // The review time lies 1,000,000 microseconds, one second, in the past, so the word is already
  // due when the tab counts.
  void addDueWord(const QString& text) {
    auto word = std::make_shared<Word>();
    word->word = text;
    word->groupId = QStringLiteral("default");
    word->nextReview = AppDateUtils::now().addMicros(-1'000'000);
    storage().addWord(word);
  }

  std::unique_ptr<AudioLibraryTabState> _tab;
};

// A due word and a login are both present, but there is no folder. The counters stay at zero and
// there are no rows, not even the fixed ones.
TEST_F(AudioLibraryTabTest, EmptyLibraryShowsZeroCountersWhateverTheStoreHolds) {
  addDueWord(QStringLiteral("apple"));
  logIn();
  _tab->rebuild();
  EXPECT_TRUE(_tab->isEmpty());
  EXPECT_EQ(_tab->rowCount(), 0);
  const QVariantMap goal = _tab->goalCard();
  EXPECT_EQ(goal.value("dueText"), "0 词 / 0 句");
  EXPECT_EQ(goal.value("pendingText"), "0 个文件");
  EXPECT_FALSE(goal.value("dueActive").toBool());
  EXPECT_FALSE(goal.value("pendingActive").toBool());
}

TEST_F(AudioLibraryTabTest, GoalCardCountsDueWords) {
  addFolder(QStringLiteral("晨读"));
  addDueWord(QStringLiteral("apple"));
  addDueWord(QStringLiteral("pear"));
  _tab->rebuild();
  const QVariantMap goal = _tab->goalCard();
  EXPECT_EQ(goal.value("dueText"), "2 词 / 0 句");
  EXPECT_TRUE(goal.value("dueActive").toBool());
}

// Reviews logged per day, counted back from today (index 0), and in which group.
struct GoalCase {
  // Also names the test instance, so it must be unique and made of letters, digits or underscores,
  // as GoogleTest demands.
  const char* name;
  std::vector<int> reviewsPerDay;
  const char* group;
  const char* xpText;
  const char* streakText;
  // Today's XP divided by the goal of 200, held at 1.0 once the goal is passed.
  double progress;
};

// GoogleTest finds this by argument-dependent lookup and prints the case by its name; otherwise a
// failure would show the raw bytes of the struct.
void PrintTo(const GoalCase& c, std::ostream* out) { *out << c.name; }

class GoalCardTest : public AudioLibraryTabTest, public ::testing::WithParamInterface<GoalCase> {};

TEST_P(GoalCardTest, ShowsTodaysXpAndTheRealStreak) {
  const GoalCase& c = GetParam();
  addFolder(QStringLiteral("晨读"));
  // Runs on across the days, so that no two reviews share an id.
  int logId = 0;
  for (std::size_t day = 0; day < c.reviewsPerDay.size(); ++day) {
    for (int i = 0; i < c.reviewsPerDay[day]; ++i) {
      auto h = std::make_shared<ReviewHistory>();
      h->id = QStringLiteral("log_%1").arg(++logId);
      h->itemType = QStringLiteral("word");
      h->itemId = QStringLiteral("apple");
      h->rating = QStringLiteral("good");
      // The index is cast to a signed type before the minus, as negating an unsigned value would
      // wrap round. Day 2 gives -172,800,000,000 microseconds, which needs 64 bits.
      h->reviewedAt = AppDateUtils::now().addMicros(-static_cast<std::int64_t>(day) * 86'400'000'000LL);
      h->groupId = QString::fromUtf8(c.group);
      storage().addReviewHistory(h);
    }
  }
  _tab->rebuild();
  const QVariantMap goal = _tab->goalCard();
  EXPECT_EQ(goal.value("xpText").toString(), QString::fromUtf8(c.xpText));
  EXPECT_EQ(goal.value("streakText").toString(), QString::fromUtf8(c.streakText));
  EXPECT_DOUBLE_EQ(goal.value("progress").toDouble(), c.progress);
}

// A review is worth 10 XP and only today's count: 12 today give 120 and 120 / 200 = 0.6, whatever
// the earlier days hold. The streak counts back over days with reviews. An empty today does not
// break it, so {0, 2, 2} gives 2, but an empty day before that does, so {4, 0, 5} gives 1.
INSTANTIATE_TEST_SUITE_P(
    Days, GoalCardTest,
    ::testing::Values(
        GoalCase{"FirstDay", {}, "default", "0 / 200 XP", "连续 0 天", 0.0},
        GoalCase{"TwelveTodayThreeDaysRunning", {12, 3, 1}, "default", "120 / 200 XP", "连续 3 天", 0.6},
        GoalCase{"NoneYetTodayYesterdayKeepsTheStreak", {0, 2, 2}, "default", "0 / 200 XP", "连续 2 天", 0.0},
        GoalCase{"AGapEndsTheStreak", {4, 0, 5}, "default", "40 / 200 XP", "连续 1 天", 0.2},
        GoalCase{"PastTheGoalTheRingStaysFull", {25}, "default", "250 / 200 XP", "连续 1 天", 1.0},
        GoalCase{"ReviewsInAnotherGroupCount", {5, 1}, "group_other", "50 / 200 XP", "连续 2 天", 0.25}),
    [](const auto& info) { return std::string(info.param.name); });

// Of the four files only a.mp3 and b.mp3 are pending: c.mp3 has internal storage and d.mp3 lies in
// a deleted folder. The same data is read before and after the login, so the change from 0 to 2 is
// due to the login alone.
TEST_F(AudioLibraryTabTest, PendingCountNeedsALoginAndSkipsUploadedFilesAndDeletedFolders) {
  const auto one = addFolder(QStringLiteral("一"));
  const auto two = addFolder(QStringLiteral("二"));
  const auto gone = addFolder(QStringLiteral("删"));
  addFile(one->id, "a.mp3");
  addFile(one->id, "b.mp3");
  addFile(two->id, "c.mp3", 60, StorageType::internal);
  addFile(gone->id, "d.mp3");
  storage().deleteFolder(gone->id);  // its file record stays undeleted

  _tab->rebuild();
  EXPECT_EQ(_tab->goalCard().value("pendingText"), "0 个文件");
  EXPECT_FALSE(_tab->goalCard().value("pendingActive").toBool());

  logIn();
  _tab->rebuild();
  EXPECT_EQ(_tab->goalCard().value("pendingText"), "2 个文件");
  EXPECT_TRUE(_tab->goalCard().value("pendingActive").toBool());
}

TEST_F(AudioLibraryTabTest, ContinueCardFollowsTheMostRecentFileAndVanishesWhenItIsDeleted) {
  const auto folder = addFolder(QStringLiteral("晨读"));
  const auto file = addFile(folder->id, "talk.mp3");
  savePlayback(folder->id, file->id, "talk.mp3", 3'723'000, 5'000);
  _tab->rebuild();
  ASSERT_TRUE(_tab->showContinueCard());
  EXPECT_EQ(_tab->continueState().value("fileName"), "talk.mp3");
  // One row for the folder and three others; without the continue card two others remain, as the
  // end of the test shows.
  EXPECT_EQ(_tab->rowCount(), 1 + 3);

  _tab->openContinue();
  EXPECT_EQ(_scaffold.routeCount(), 1);

  // Only the audio file is deleted. The playback record was not touched, so the tab has to check
  // that its file still exists.
  storage().deleteAudioFile(file->id);
  _tab->rebuild();
  EXPECT_FALSE(_tab->showContinueCard());
  EXPECT_EQ(_tab->rowCount(), 1 + 2);
}

TEST_F(AudioLibraryTabTest, FolderCardTexts) {
  const auto empty = addFolder(QStringLiteral("空"), QStringLiteral("a"));
  const auto hour = addFolder(QStringLiteral("长"), QStringLiteral("b"));
  const auto shortOne = addFolder(QStringLiteral("短"), QStringLiteral("c"));
  addFile(hour->id, "1.mp3", 3000);
  addFile(hour->id, "2.mp3", 725);
  addFile(shortOne->id, "3.mp3", 3599);
  _tab->rebuild();
  ASSERT_EQ(_tab->folders().size(), 3);
  EXPECT_EQ(card(0).value("countText"), "0 个音频");
  EXPECT_EQ(card(0).value("durationText"), "0分钟");
  EXPECT_EQ(card(0).value("dateText"), "创建：03/05");
  EXPECT_EQ(card(1).value("countText"), "2 个音频");
  // 3000 + 725 = 3725 seconds, which is one hour and 125 seconds; the remaining 5 seconds are
  // dropped.
  EXPECT_EQ(card(1).value("durationText"), "1小时2分钟");
  EXPECT_EQ(card(1).value("dateText"), "创建：03/05 · 更新：04/09");
  EXPECT_EQ(card(2).value("durationText"), "59分钟");
  EXPECT_FALSE(card(2).value("hasState").toBool());

  // The file id "f" belongs to no stored file. The card still shows the state, so its name and
  // times come from the playback record: 65,000 ms is 01:05 and 3,599,000 ms is 59:59.
  savePlayback(shortOne->id, "f", "3.mp3", 65'000, 3'599'000);
  _tab->rebuild();
  EXPECT_TRUE(card(2).value("hasState").toBool());
  EXPECT_EQ(card(2).value("stateFileName"), "3.mp3");
  EXPECT_EQ(card(2).value("stateTimeText"), "01:05 / 59:59");
}

// The two formats take different units, milliseconds for a position and seconds for a folder's
// total. Both round down, so 59,999 ms is 00:59. Positions do not roll over into hours: 3,723,000
// ms is 3723 s, or 62:03. Totals have no days: 90,000 s is 25 hours.
TEST(LibraryFormats, DurationsAsTheCardsShowThem) {
  const std::vector<std::pair<std::int64_t, QString>> minutes = {
      {3'723'000, "62:03"}, {5'000, "00:05"}, {0, "00:00"}, {59'999, "00:59"}, {600'000'000, "10000:00"}};
  for (const auto& [ms, text] : minutes) EXPECT_EQ(AudioLibraryTabState::formatDuration(ms), text) << ms;
  const std::vector<std::pair<std::int64_t, QString>> totals = {
      {0, "0分钟"}, {59, "0分钟"}, {3599, "59分钟"}, {3600, "1小时0分钟"}, {3725, "1小时2分钟"}, {90000, "25小时0分钟"}};
  for (const auto& [s, text] : totals) EXPECT_EQ(AudioLibraryTabState::formatTotalDuration(s), text) << s;
}

TEST_F(AudioLibraryTabTest, CreateFolderTakesTheDialogsTextAndIgnoresEmptyOrDismissed) {
  QSignalSpy rebuilt(_tab.get(), &AudioLibraryTabState::rebuilt);
  // One answer for each of the three flows, in order: a name, an empty text and an invalid
  // QVariant, which stands for a dismissed dialog. The spaces around the name are kept.
  _host.dialogAnswers = {QVariant(QStringLiteral(" 新目录 ")), QVariant(QString()), QVariant()};
  await(_tab->createFolderFlow());
  await(_tab->createFolderFlow());
  await(_tab->createFolderFlow());
  ASSERT_EQ(_host.dialogs.size(), 3u);
  EXPECT_EQ(_host.dialogs[0].dialog, "FolderNameDialog");
  EXPECT_EQ(_host.dialogs[0].arguments.value("title"), "创建新目录");
  EXPECT_EQ(_host.dialogs[0].arguments.value("hint"), "输入目录名称");
  EXPECT_EQ(_host.dialogs[0].arguments.value("confirmText"), "创建");
  ASSERT_EQ(_folders->folders().size(), 1u);
  EXPECT_EQ(_folders->folders()[0]->name, " 新目录 ");
  EXPECT_FALSE(_tab->isEmpty());  // rebuilt on the provider's notification
  EXPECT_GE(rebuilt.count(), 1);
}

TEST_F(AudioLibraryTabTest, OptionsSheetRenamesWithThePrefilledField) {
  const auto folder = addFolder(QStringLiteral("晨读"));
  // A single flow uses both answers: the first picks the row of the sheet, the second is the text
  // of the name dialog that follows.
  _host.dialogAnswers = {QVariant(QStringLiteral("rename")), QVariant(QStringLiteral("夜读"))};
  await(_tab->folderOptionsFlow(folder->id));
  ASSERT_EQ(_host.dialogs.size(), 2u);
  EXPECT_EQ(_host.dialogs[0].dialog, "FolderOptionsSheet");
  EXPECT_EQ(_host.dialogs[1].arguments.value("title"), "重命名目录");
  EXPECT_EQ(_host.dialogs[1].arguments.value("text"), "晨读");
  EXPECT_EQ(_host.dialogs[1].arguments.value("hint"), "输入新名称");
  EXPECT_EQ(_host.dialogs[1].arguments.value("confirmText"), "确定");
  EXPECT_EQ(storage().getFolder(folder->id)->name, "夜读");
}

TEST_F(AudioLibraryTabTest, RightClickMenuOffersTheLongPressOptionsWhereClicked) {
  const auto folder = addFolder(QStringLiteral("晨读"));
  // The empty answer closes the sheet, which is opened just to record its rows for the comparison.
  // The other two go to the menu and its rename dialog.
  _host.dialogAnswers = {QVariant(), QVariant(QStringLiteral("rename")), QVariant(QStringLiteral("夜读"))};
  await(_tab->folderOptionsFlow(folder->id));  // the sheet, closed
  await(_tab->folderMenuFlow(folder->id, 120.0, 340.5));
  ASSERT_EQ(_host.dialogs.size(), 3u);
  const auto& sheet = _host.dialogs[0];
  const auto& menu = _host.dialogs[1];
  EXPECT_EQ(menu.dialog, "FolderContextMenu");
  EXPECT_DOUBLE_EQ(menu.arguments.value("x").toDouble(), 120.0);
  EXPECT_DOUBLE_EQ(menu.arguments.value("y").toDouble(), 340.5);
  // The same rows as the sheet, in the same order.
  const QVariantList options = menu.arguments.value("options").toList();
  EXPECT_EQ(options, sheet.arguments.value("options").toList());
  QStringList texts;
  for (const QVariant& row : options) texts << row.toMap().value("text").toString();
  EXPECT_EQ(texts, (QStringList{"目录改名", "目录删除"}));
  EXPECT_TRUE(options.at(1).toMap().value("destructive").toBool());
  // Its rename row renames, as the sheet's does.
  EXPECT_EQ(_host.dialogs[2].arguments.value("title"), "重命名目录");
  EXPECT_EQ(storage().getFolder(folder->id)->name, "夜读");
}

TEST_F(AudioLibraryTabTest, OptionsSheetDeletesOnlyAfterConfirmation) {
  const auto folder = addFolder(QStringLiteral("晨读"));
  addFile(folder->id, "a.mp3");
  addFile(folder->id, "b.mp3");
  _host.dialogAnswers = {QVariant(QStringLiteral("delete")), QVariant(QStringLiteral("delete"))};
  // The sheet is answered with "delete" both times, so the confirmation alone decides: the first
  // round is refused and must leave the folder as it was.
  _host.confirmAnswers = {false, true};
  await(_tab->folderOptionsFlow(folder->id));
  EXPECT_FALSE(storage().getFolder(folder->id)->isDeleted);
  await(_tab->folderOptionsFlow(folder->id));
  ASSERT_EQ(_host.confirms.size(), 2u);
  const ConfirmRequest& ask = _host.confirms[0];
  EXPECT_EQ(ask.title, "删除目录");
  EXPECT_EQ(ask.message, "确定要删除「晨读」吗？该目录下的 2 个音频文件将一并删除。");
  EXPECT_EQ(ask.confirmText, "删除");
  EXPECT_EQ(ask.cancelText, "取消");
  EXPECT_TRUE(ask.isDestructive);
  // Deletion only marks the record, so the storage still returns the folder, while the tab no
  // longer lists it.
  EXPECT_TRUE(storage().getFolder(folder->id)->isDeleted);
  EXPECT_TRUE(_tab->isEmpty());
}

// QString::arg() fills the lowest-numbered marker, even one that an earlier argument brought in.
// With "「%1」 … %2", filling in "Unit %1" and then 3 in separate calls would give "「Unit 3」 … %2".
// The expected text is therefore joined with + and not with arg().
TEST_F(AudioLibraryTabTest, AFolderNameWithPlaceholdersIsShownAsTyped) {
  for (const char* name : {"Unit %1", "%2 and %1", "100%"}) {
    // The host keeps its requests across the rounds, so they are cleared for the size check and
    // index 0 to refer to the current name.
    _host.confirms.clear();
    const auto folder = addFolder(QString::fromUtf8(name));
    for (const char* file : {"a.mp3", "b.mp3", "c.mp3"}) addFile(folder->id, file);
    _host.confirmAnswers = {false};
    await(_tab->deleteFolderFlow(folder->id));
    ASSERT_EQ(_host.confirms.size(), 1u) << name;
    EXPECT_EQ(_host.confirms[0].message,
              QStringLiteral("确定要删除「") + QString::fromUtf8(name) + QStringLiteral("」吗？该目录下的 3 个音频文件将一并删除。"));
  }
}

TEST_F(AudioLibraryTabTest, AFlowWhoseTabIsGoneDoesNothingAfterTheDialog) {
  _host.holdAnswers = true;
  auto task = _tab->createFolderFlow();
  // The flow has already run up to its dialog here, before anything awaits it.
  ASSERT_EQ(_host.heldCount(), 1u);
  // Destroys the tab while its flow is still waiting for the answer. Once resumed, the flow has to
  // notice this before it uses the tab, and ends with ScreenClosed instead of creating the folder.
  _tab.reset();
  _host.release(QVariant(QStringLiteral("晚到的目录")));
  EXPECT_THROW(await(std::move(task)), ScreenClosed);
  EXPECT_TRUE(_folders->folders().empty());
}

TEST_F(AudioLibraryTabTest, OpeningAFolderPushesItsFileListAndPlayNeedsALiveFile) {
  const auto folder = addFolder(QStringLiteral("晨读"));
  _tab->openFolder(folder->id);
  // The list page goes onto the stack of the tab itself, above its root page. Player routes are
  // counted separately by routeCount(), which is still 0 at the end.
  ASSERT_EQ(_scaffold.depth(), 2);
  EXPECT_EQ(_scaffold.stackOf(0).last().component, "FileListPage");
  EXPECT_EQ(_scaffold.stackOf(0).last().properties.value("folderId"), folder->id);

  const auto file = addFile(folder->id, "a.mp3");
  savePlayback(folder->id, file->id, "a.mp3", 4000, 8000);
  // The playback record remains but its file is gone, so playFolder() must not open a route.
  storage().deleteAudioFile(file->id);
  _tab->playFolder(folder->id);
  EXPECT_EQ(_scaffold.routeCount(), 0);
}

TEST_F(AudioLibraryTabTest, RebuildsWhenTheApplicationResumes) {
  LifecycleSource lifecycle;
  _tab->setLifecycle(&lifecycle);
  addFolder(QStringLiteral("晨读"));
  // The fixture's addFolder() does not notify the tab, so the folder stays unseen until the
  // resume. The Inactive report in between shows that not every lifecycle change rebuilds.
  EXPECT_TRUE(_tab->isEmpty());
  lifecycle.report(AppLifecycle::Inactive);
  EXPECT_TRUE(_tab->isEmpty());
  lifecycle.report(AppLifecycle::Resumed);
  EXPECT_FALSE(_tab->isEmpty());
}

}  // namespace
}  // namespace sonavi

namespace sonavi {
namespace {

class GoalListeningTest : public AudioLibraryTabTest {
 protected:
  // Takes the day from AppDateUtils, as the other times in these tests are, and converts it to the
  // QDate that the listening records are kept under.
  static QDate today() {
    const DateTime d = AppDateUtils::todayLocal();
    return QDate(d.year(), d.month(), d.day());
  }
};

TEST_F(GoalListeningTest, TheGoalCardShowsTodaysListeningAndFollowsItWithoutARebuild) {
  addFolder(QStringLiteral("晨读"));
  storage().listening().add(today().addDays(-1), 30 * 60'000);  // yesterday's does not count
  _tab->rebuild();
  EXPECT_EQ(_tab->goalCard().value("listeningText"), "0 分钟");
  EXPECT_FALSE(_tab->goalCard().value("listeningActive").toBool());

  // The spies are made after the first rebuild, so they count only what the listening updates
  // cause.
  QSignalSpy goal(_tab.get(), &AudioLibraryTabState::goalCardChanged);
  QSignalSpy rebuilt(_tab.get(), &AudioLibraryTabState::rebuilt);
  storage().listening().add(today(), 30'000);
  // The signal is sent by hand because adding to the storage does not tell the tab anything.
  emit _audio->listeningChanged();
  EXPECT_EQ(_tab->goalCard().value("listeningText"), "不到 1 分钟");
  EXPECT_TRUE(_tab->goalCard().value("listeningActive").toBool());
  storage().listening().add(today(), 20'000);
  emit _audio->listeningChanged();  // the same text: nothing to tell
  storage().listening().add(today(), 75'000);
  emit _audio->listeningChanged();
  // The day's entries add up: 30 + 20 + 75 = 125 seconds, shown as 2 minutes. The last entry alone
  // would give 1.
  EXPECT_EQ(_tab->goalCard().value("listeningText"), "2 分钟");
  // The text changed at 30 s and at 125 s. At 50 s it was still "不到 1 分钟", so no signal was sent.
  EXPECT_EQ(goal.count(), 2);
  EXPECT_EQ(rebuilt.count(), 0) << "the folder list is not built again every second";
}

}  // namespace
}  // namespace sonavi
