/*
 * Drives the library tab and a folder's file list with simulated mouse and key input in a real
 * window, then checks the items found by object name and the records left in storage. The fixture
 * seeds storage directly and then makes the audio provider notify, so that what is on screen
 * catches up. Uploads and file picking go through small fakes handed to the page state as raw
 * pointers, so a fake has to live as long as the page may call it. Input and check are separated
 * by waits that run the event loop, since dialogs, pages and coroutines make progress there.
 * Several expected texts are worked out from the numbers in the seeded data, so changing one means
 * changing the other.
 */
#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QDirIterator>
#include <QFile>
#include <QUuid>
#include <qcoro/qcorotimer.h>

#include "audio/audio_test_support.h"
#include "models/audio_file.h"
#include "models/folder.h"
#include "models/playback_state.h"
#include "models/review_history.h"
#include "models/sentence.h"
#include "screens/library/file_list_page.h"
#include "providers/audio_provider.h"
#include "providers/folder_provider.h"
#include "utils/date_utils.h"
#include "widgets/shared/file_picker.h"
#include "window_fixture.h"

namespace sonavi {
namespace {

// A transfer service whose uploads take a while, so a batch can be seen running.
class SlowTransfer : public AudioTransfer {
 public:
  QCoro::Task<std::optional<QVariantMap>> getFileInfo(QString) override { co_return std::nullopt; }
  QCoro::Task<QString> getFileMd5(QString) override { co_return QString(); }
  // Reports 40 of 100 before it suspends, so progress is there to be shown while the upload is
  // still open. The 700 ms sleep gives the thread back to the event loop, which lets a test look
  // at the running batch and cancel it midway.
  QCoro::Task<QString> uploadAudio(QString, QString, Progress progress) override {
    progress(40, 100);
    co_await QCoro::sleepFor(std::chrono::milliseconds(700));
    // The increment comes first, so the first finished upload gets audio/key-1 and later ones on
    // the same object get different keys.
    co_return QStringLiteral("audio/key-%1").arg(++_count);
  }
  QCoro::Task<QString> downloadAudio(QString, QString, QString, QString, Progress) override { co_return QString(); }
  QString friendlyError(const std::exception& error) const override { return QString::fromUtf8(error.what()); }

 private:
  int _count = 0;
};

// The library tab and the file list in the real window.
class LibraryViewTest : public WindowTest {
 protected:
  StorageService& storage() { return StorageService::instance(); }

  // Puts a file and its record in place without going through the import. The seconds are stored
  // unchanged as the duration; a processed file also gets twelve sentences.
  std::shared_ptr<AudioFile> addFile(const QString& folderId, const QString& name, std::int64_t seconds,
                                     bool processed) {
    // The path is built from the name alone, not from the folder, so two records with the same
    // name would share one file on disk.
    const QString path = _dir.file(name);
    test::writeAll(path, "ID3");
    auto file = std::make_shared<AudioFile>();
    file->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    file->folderId = folderId;
    file->fileName = name;
    file->filePath = path;
    file->duration = seconds;
    file->isProcessed = processed;
    file->createdAt = AppDateUtils::now();
    // One past the folder's highest sort order puts the file at the end, so rows appear in the
    // order of the calls. The highest value has to be read before this file is stored.
    file->sortOrder = storage().getMaxSortOrder(folderId) + 1;
    storage().addAudioFile(file);
    if (processed) {
      std::vector<std::shared_ptr<Sentence>> sentences;
      // The file list test expects this count in the row's subtitle as "12 个句子".
      for (int i = 0; i < 12; ++i) {
        auto s = std::make_shared<Sentence>();
        // The file's own id is part of the sentence id, so sentences of two processed files do not
        // collide.
        s->id = QStringLiteral("s_%1_%2").arg(file->id).arg(i);
        s->audioFileId = file->id;
        s->englishText = QStringLiteral("Line %1").arg(i);
        sentences.push_back(s);
      }
      storage().addSentences(sentences);
    }
    return file;
  }
  // Two folders, one with three files (one processed, one last played).
  QString fillLibrary() {
    auto* folders = _shell->folderProvider();
    const auto reading = folders->createFolder(QStringLiteral("BBC 六分钟英语"));
    folders->createFolder(QStringLiteral("TED 演讲"));
    const auto first = addFile(reading->id, QStringLiteral("episode_01_climate.mp3"), 372, true);
    addFile(reading->id, QStringLiteral("episode_02_coffee.mp3"), 365, false);
    // 4020 seconds are 67 minutes, which the list is expected to show as 67:00 and not in hours.
    addFile(reading->id, QStringLiteral("episode_03_sleep.mp3"), 4020, false);
    auto state = std::make_shared<PlaybackState>();
    state->folderId = reading->id;
    state->audioFileId = first->id;
    state->fileName = first->fileName;
    // The playback state counts in milliseconds, while the audio file above counts in seconds:
    // 125,000 ms is 02:05, and 372,000 ms is the same 06:12 as the file's 372 seconds.
    state->position = 125'000;
    state->duration = 372'000;
    storage().savePlaybackStateDirect(state);
    // Twelve reviews today after three yesterday: 120 XP, two days running.
    for (int i = 0; i < 15; ++i) {
      auto log = std::make_shared<ReviewHistory>();
      log->id = QStringLiteral("log_%1").arg(i);
      log->itemType = QStringLiteral("word");
      // The fifteen entries have ids of their own but name the same word, so the expected 120 XP
      // comes from counting reviews, not distinct words.
      log->itemId = QStringLiteral("apple");
      log->rating = QStringLiteral("good");
      // The offset is in microseconds: 86,400,000,000 of them make 24 hours. Entries 0 to 11 get
      // the current time and 12 to 14 the same time a day earlier.
      log->reviewedAt = AppDateUtils::now().addMicros(i < 12 ? 0 : -86'400'000'000LL);
      log->groupId = QStringLiteral("default");
      storage().addReviewHistory(log);
    }
    // The files, playback state and reviews were written straight to storage, past the providers,
    // so the listeners have to be told before the window is checked.
    _shell->audioProvider()->notifyListeners();
    settle(300);
    return reading->id;
  }
  void longPress(QQuickItem* target) {
    // A failed assertion leaves this helper but not the test that called it, so the caller carries
    // on with its next line.
    ASSERT_NE(target, nullptr);
    const QPoint centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QTest::mousePress(_window, Qt::LeftButton, {}, centre);
    // The button stays down for a full second at one point, which makes this a long press and not
    // a click or a drag.
    QTest::qWait(1000);
    QTest::mouseRelease(_window, Qt::LeftButton, {}, centre);
    QTest::qWait(100);
  }
  QString text(const QString& name) { return require(name)->property("text").toString(); }
  QStringList fileNames(const QString& folderId) {
    QStringList names;
    // Keeps the order in which storage returns the files, which is what the reorder test compares.
    for (const auto& f : storage().getAudioFilesByFolder(folderId)) names << f->fileName;
    return names;
  }
};

TEST_F(LibraryViewTest, EmptyLibraryWelcomesAndCreatesTheFirstFolder) {
  settle();
  EXPECT_TRUE(require("welcomeCard")->isVisible());
  EXPECT_FALSE(require("goalRow")->isVisible());
  EXPECT_EQ(text("dueCounterValue"), "0 词 / 0 句");
  EXPECT_EQ(text("pendingCounterValue"), "0 个文件");
  screenshot("library_empty");

  click(require("createFirstFolderButton"));
  settle();
  QQuickItem* field = require("folderNameField");
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->hasActiveFocus());
  // `item` is used where a missing item is a legitimate answer: here the field must still exist
  // after an empty name, and further down it must be gone after a valid one.
  click(require("folderNameConfirm"));  // empty: the dialog stays
  settle(200);
  ASSERT_NE(item("folderNameField"), nullptr);
  field = require("folderNameField");
  // The click on the confirm button may have moved the focus, and the key events are sent to the
  // window, which passes them to the focused item.
  QMetaObject::invokeMethod(field, "forceActiveFocus");
  for (const char c : std::string("Daily")) QTest::keyClick(_window, c);
  EXPECT_EQ(field->property("text").toString(), "Daily");
  screenshot("library_create_dialog");
  click(require("folderNameConfirm"));
  settle();
  EXPECT_EQ(item("folderNameField"), nullptr);
  ASSERT_EQ(storage().getAllFolders().size(), 1u);
  EXPECT_EQ(storage().getAllFolders()[0]->name, "Daily");
  EXPECT_FALSE(require("welcomeCard")->isVisible());
  EXPECT_TRUE(require("folderCard0")->isVisible());
}

TEST_F(LibraryViewTest, FoldersWithTheContinueCardAndTheOptionsSheet) {
  fillLibrary();
  EXPECT_TRUE(require("liveContinuePlayingCard")->isVisible());
  EXPECT_EQ(text("continueFileName"), "episode_01_climate.mp3");
  // 125 seconds are 2 minutes and 5 seconds, 372 are 6 minutes and 12.
  EXPECT_EQ(text("continueTimeText"), "02:05 / 06:12");
  EXPECT_EQ(text("goalXpText"), "120 / 200 XP");
  // 120 of 200 XP is 60 percent.
  EXPECT_EQ(text("percentageLabel"), "60%");
  EXPECT_EQ(text("goalStreakText"), "连续 2 天");
  screenshot("library_folders");

  // Long press: the sheet; its rename row opens the pre-filled dialog.
  QQuickItem* ted = nullptr;
  // The card is found by its folder name, so the test does not depend on the order in which the
  // two folders are shown.
  for (int i = 0; i < 2; ++i) {
    QQuickItem* card = require(QStringLiteral("folderCard%1").arg(i));
    if (findIn(card, "folderName")->property("text").toString() == "TED 演讲") ted = card;
  }
  ASSERT_NE(ted, nullptr);
  EXPECT_EQ(findIn(ted, "folderCount")->property("text").toString(), "0 个音频");
  longPress(ted);
  settle();
  ASSERT_NE(item("folderOptionDelete"), nullptr);
  screenshot("library_options_sheet");
  click(require("folderOptionRename"));
  settle();
  ASSERT_NE(item("folderNameField"), nullptr);
  EXPECT_EQ(text("folderNameField"), "TED 演讲");
  click(require("folderNameCancel"));
  settle();
  EXPECT_EQ(item("folderNameField"), nullptr);

  // A right-click: the same options as a menu where the pointer is.
  const QPoint at = ted->mapToScene(QPointF(ted->width() * 0.7, ted->height() / 2)).toPoint();
  QTest::mouseClick(_window, Qt::RightButton, {}, at);
  settle();
  QQuickItem* menu = item("folderMenuRename");
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(item("folderMenuDelete"), nullptr);
  EXPECT_EQ(item("folderOptionRename"), nullptr);  // not the sheet
  // The menu's first row should start at the pointer. The 2 pixel tolerance absorbs the rounding
  // of the click point to whole pixels.
  const QPointF menuTopLeft = menu->mapToScene(QPointF(0, 0));
  EXPECT_NEAR(menuTopLeft.x(), at.x(), 2.0);
  EXPECT_NEAR(menuTopLeft.y(), at.y() + 6, 2.0);  // below the menu's top padding
  screenshot("library_folder_menu");
  click(require("folderMenuRename"));
  settle();
  ASSERT_NE(item("folderNameField"), nullptr);
  EXPECT_EQ(text("folderNameField"), "TED 演讲");
  click(require("folderNameCancel"));
  settle();
  EXPECT_EQ(item("folderMenuRename"), nullptr);

  // Its delete row asks first, as the sheet's does.
  QTest::mouseClick(_window, Qt::RightButton, {}, at);
  settle();
  click(require("folderMenuDelete"));
  settle();
  ASSERT_NE(item("confirmDialogTitle"), nullptr);
  EXPECT_EQ(text("confirmDialogTitle"), "删除目录");
  click(require("confirmDialogCancel"));
  settle();
  // Cancelling the question must leave both seeded folders in the provider.
  EXPECT_EQ(_shell->folderProvider()->folders().size(), 2u);
}

TEST_F(LibraryViewTest, FileListShowsRowsAndReordersByDrag) {
  const QString folderId = fillLibrary();
  QQuickItem* card = nullptr;
  for (int i = 0; i < 2; ++i) {
    QQuickItem* c = require(QStringLiteral("folderCard%1").arg(i));
    if (findIn(c, "folderName")->property("text").toString() == "BBC 六分钟英语") card = c;
  }
  ASSERT_NE(card, nullptr);
  click(findIn(card, "folderName"));
  settle();
  // Depth 2 means that the file list was pushed on top of the library page.
  ASSERT_EQ(navigatorDepth(), 2);
  EXPECT_EQ(text("fileListTitle"), "音频文件 · 默认分组");
  QQuickItem* row0 = require("fileRow0");
  // The three parts come from different records: 372 seconds from the file, the count from its
  // stored sentences, and 02:05 from the folder's playback state.
  EXPECT_EQ(findIn(row0, "rowSubtitle")->property("text").toString(), "6:12 · 12 个句子 · 播放至 02:05");
  EXPECT_EQ(findIn(require("fileRow2"), "rowSubtitle")->property("text").toString(), "67:00");
  screenshot("file_list_rows");

  // On a file row a long press starts reordering, whereas on a folder card it opens the options
  // sheet.
  longPress(require("fileRow1"));
  settle(300);
  EXPECT_EQ(text("fileListTitle"), "编辑顺序");
  EXPECT_TRUE(require("reorderDoneButton")->isVisible());
  screenshot("file_list_reorder");

  // Drag the first row below the last one.
  QQuickItem* first = require("fileRow0");
  const QPoint from = first->mapToScene(QPointF(first->width() / 2, first->height() / 2)).toPoint();
  QTest::mousePress(_window, Qt::LeftButton, {}, from);
  // The pointer travels in 19 steps of 10 pixels, and the event loop runs between them, so the
  // list sees a movement and can shift its rows instead of getting one jump.
  for (int dy = 10; dy <= 190; dy += 10) {
    QTest::mouseMove(_window, from + QPoint(0, dy));
    QTest::qWait(10);
  }
  QTest::mouseRelease(_window, Qt::LeftButton, {}, from + QPoint(0, 190));
  settle(300);
  // The order is read from storage before the done button is clicked, so the drop itself has to
  // save it.
  EXPECT_EQ(fileNames(folderId),
            (QStringList{"episode_02_coffee.mp3", "episode_03_sleep.mp3", "episode_01_climate.mp3"}));

  click(require("reorderDoneButton"));
  settle(300);
  EXPECT_EQ(text("fileListTitle"), "音频文件 · 默认分组");
}

TEST_F(LibraryViewTest, ABatchUploadShowsItsProgressAndTheRowsTheirCloudButtons) {
  auto settings = storage().getSettings();
  // The token is stored before the page is pushed, so the page finds a login when it is built and
  // can offer its cloud buttons.
  settings->token = QStringLiteral("token-for-tests");
  storage().saveSettings(settings);
  const QString folderId = fillLibrary();
  _shell->scaffold()->pushSubPage(PageSpec{"FileListPage", {{"folderId", folderId}}});
  settle();
  auto* state = require("fileListPage")->findChild<FileListPageState*>("fileListPageState");
  ASSERT_NE(state, nullptr);
  SlowTransfer transfer;
  state->setTransfer(&transfer);
  settle(200);
  EXPECT_TRUE(require("batchUploadAction")->isVisible());
  EXPECT_TRUE(findIn(require("fileRow0"), "uploadButton")->isVisible());
  screenshot("file_list_cloud_buttons");

  click(require("batchUploadAction"));
  settle(400);
  click(require("confirmDialogConfirm"));  // 开始上传
  // 300 ms is well inside the 700 ms of the first upload, so the checks below see the batch while
  // that file is in flight.
  settle(300);
  EXPECT_TRUE(state->isBatchRunning());
  EXPECT_TRUE(require("batchProgressView")->isVisible());
  EXPECT_FALSE(require("fileList")->isVisible());
  EXPECT_FALSE(require("batchUploadAction")->isEnabled());
  screenshot("file_list_batch_running");
  // Cancelling does not break off the upload in progress: it finishes and no further one starts,
  // which is why the summary counts one success out of three files.
  state->cancelBatch();
  // The summary dialog uses the same button name as the earlier question, which has closed by now,
  // so the name's return marks the end of the batch.
  QTest::qWaitFor([&] { return item("confirmDialogConfirm") != nullptr; }, 3000);
  settle(300);
  EXPECT_EQ(text("confirmDialogMessage"), "批量上传完成：成功 1 个");
  click(require("confirmDialogConfirm"));
  settle(300);
  // The transfer lives on this test's stack while the page lives on until the window is torn down,
  // so the page must let go of the pointer first.
  state->setTransfer(nullptr);
}

TEST_F(LibraryViewTest, AnEmptyFolderOffersTheImport) {
  const auto folder = _shell->folderProvider()->createFolder(QStringLiteral("空目录"));
  settle(200);
  // Pushes the page by folder id without clicking a card, so this test does not rely on how the
  // library tab opens folders.
  _shell->scaffold()->pushSubPage(PageSpec{"FileListPage", {{"folderId", folder->id}}});
  settle();
  EXPECT_TRUE(require("emptyFileList")->isVisible());
  EXPECT_TRUE(require("importAudioButton")->isVisible());
  screenshot("file_list_empty");
}

// The file dialog of the import, once it is shown (none after a while).
QFileDialog* shownFileDialog() {
  // Fifty rounds of 50 ms give the dialog about two and a half seconds. The wait runs the event
  // loop, so the dialog can appear during it; this also needs the click that opens it to return
  // without blocking.
  for (int i = 0; i < 50; ++i) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible() && d->objectName() == "systemFileDialog") {
        return d;
      }
    }
    QTest::qWait(50);
  }
  return nullptr;
}

TEST_F(LibraryViewTest, TheFilePickerTakesSeveralFilesSpeaksChineseAndOpensWhereItWasLastUsed) {
  // The import measures each file on a player of its own.
  registerAudioPlayerBackend([] { return std::make_unique<test::FakeAudioPlayer>(); });
  const auto folder = _shell->folderProvider()->createFolder(QStringLiteral("空目录"));
  // Used before in a folder of lessons.
  const QString lessons = _dir.file(QStringLiteral("lessons"));
  QDir().mkpath(lessons);
  // The text file is a neighbour that must not end up in the import: the last check expects just
  // the two lessons.
  for (const char* name : {"lesson1.mp3", "lesson2.mp3", "notes.txt"}) {
    test::writeAll(lessons + QLatin1Char('/') + QString::fromLatin1(name), "ID3");
  }
  auto settings = storage().getSettings();
  settings->filePickerFolder = lessons;
  storage().saveSettings(settings);
  settle(200);
  _shell->scaffold()->pushSubPage(PageSpec{"FileListPage", {{"folderId", folder->id}}});
  settle();
  click(require("importAudioButton"));
  QFileDialog* dialog = shownFileDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "选择音频文件");
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
  // Both sides go through QDir, so a difference in how the path is written does not fail the
  // comparison.
  EXPECT_EQ(dialog->directory().absolutePath(), QDir(lessons).absolutePath());
  // Qt's own texts in Chinese.
  QStringList texts;
  for (auto* button : dialog->findChildren<QPushButton*>()) {
    if (button->isVisible()) texts << button->text();
  }
  for (auto* label : dialog->findChildren<QLabel*>()) {
    if (label->isVisible()) texts << label->text();
  }
  for (const char* english : {"&Open", "Open", "Cancel", "File &name:", "Files of type:", "Look in:"}) {
    EXPECT_FALSE(texts.contains(QString::fromLatin1(english))) << english << ": " << texts.join(" | ").toStdString();
  }
  // The loop above would also pass if the dialog had no texts at all; finding the Chinese cancel
  // button shows that the translation is really in use.
  EXPECT_TRUE(texts.contains("取消")) << texts.join(" | ").toStdString();

  // Ctrl-click picks a second file beside the first.
  auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
  // The names listView and buttonBox belong to Qt's own widget dialog. A native system dialog
  // would not offer these children.
  ASSERT_NE(view, nullptr);
  QModelIndex first;
  QModelIndex second;
  // Qt's file dialog fills its model in the background, so the rows may not be there at first. Up
  // to 60 rounds of 50 ms allow three seconds, and the root index is read anew each round.
  for (int i = 0; i < 60 && (!first.isValid() || !second.isValid()); ++i) {
    QTest::qWait(50);
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row) {
      const QModelIndex index = view->model()->index(row, 0, root);
      if (index.data().toString() == "lesson1.mp3") first = index;
      if (index.data().toString() == "lesson2.mp3") second = index;
    }
  }
  ASSERT_TRUE(first.isValid() && second.isValid());
  // An item view receives its mouse events on the viewport, and visualRect gives positions in the
  // viewport's coordinates.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(first).center());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, view->visualRect(second).center());
  QTest::qWait(100);
  EXPECT_EQ(dialog->selectedFiles().size(), 2) << dialog->selectedFiles().join(" | ").toStdString();
  EXPECT_TRUE(dialog->grab().save(screenshotPath(QStringLiteral("file_picker_dialog"))));
  auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  ASSERT_NE(buttons, nullptr);
  QPushButton* open = buttons->button(QDialogButtonBox::Open);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->text(), "打开(&O)");
  QTest::mouseClick(open, Qt::LeftButton);
  // Opening only starts the import; copying and measuring the two files needs the event loop to
  // run on.
  settle(1500);
  QStringList imported;
  for (const auto& file : storage().getAudioFilesByFolder(folder->id)) imported << file->fileName;
  EXPECT_EQ(imported, (QStringList{"lesson1.mp3", "lesson2.mp3"}));
}

TEST_F(LibraryViewTest, NothingIsCutOffAtTheMinimumSize) {
  fillLibrary();
  resize(_window->minimumWidth(), _window->minimumHeight());
  settle(300);
  QQuickItem* list = require("navItemList");
  QQuickItem* last = require("navItem4");
  // Item names count from 0, so navItem4 is the fifth tab. Its lower edge is converted to the
  // list's coordinates, where a value above the list's height means that it is clipped.
  const QPointF bottom = last->mapToItem(list, QPointF(0, last->height()));
  EXPECT_LE(bottom.y(), list->height()) << "the fifth tab is cut";
  QQuickItem* caption = require("sideNavCaption");
  EXPECT_LE(caption->mapToScene(QPointF(0, caption->height())).y(), _window->height());
  // The goal card's counters stay inside the card.
  QQuickItem* goal = require("dailyGoalCard");
  for (const char* name : {"dueCounterValue", "pendingCounterValue"}) {
    QQuickItem* value = require(name);
    // The lower right corner of the value, seen from the card, checks width and height with one
    // point.
    const QPointF right = value->mapToItem(goal, QPointF(value->width(), value->height()));
    EXPECT_LE(right.x(), goal->width()) << name;
    EXPECT_LE(right.y(), goal->height()) << name;
  }
  screenshot("library_minimum_size");
}

}  // namespace
}  // namespace sonavi

namespace sonavi {
namespace {

// Background playback saves the position about once a second: a long press
// on a folder card that spans such a save still opens the card's menu.
TEST_F(LibraryViewTest, ALongPressSurvivesAPositionSaveDuringIt) {
  fillLibrary();
  QQuickItem* card = require("folderCard0");
  const QPoint centre = card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint();
  // The press is spelled out instead of using longPress because the notification has to fall in
  // the middle: 400 ms before it and 600 ms after make the same one-second hold. If the
  // notification replaced the card under the pointer, the press would be lost.
  QTest::mousePress(_window, Qt::LeftButton, {}, centre);
  QTest::qWait(400);
  _shell->audioProvider()->notifyListeners();  // what a tracking save does
  QTest::qWait(600);
  QTest::mouseRelease(_window, Qt::LeftButton, {}, centre);
  settle();
  EXPECT_NE(item("folderOptionDelete"), nullptr);
}

// A picker that hands over one file at once.
class OneFilePicker : public FilePicker {
 public:
  explicit OneFilePicker(QString path) : _path(std::move(path)) {}
  // Ignores the request and finishes without suspending, so no dialog appears and the import goes
  // straight on to copying.
  QCoro::Task<QStringList> pickFiles(FilePickRequest) override { co_return QStringList{_path}; }

 private:
  QString _path;
};

// A large import shows which file it copies and how far, and its cancel
// leaves nothing of the half-made copy.
TEST_F(LibraryViewTest, AnImportShowsItsProgressAndCancelLeavesNothingBehind) {
  const QString folderId = fillLibrary();
  const QString big = _dir.file("lecture.wav");
  {
    // The inner scope closes the file before the import opens it.
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(qint64(1) << 30));  // sparse: quick to make, slow enough to copy
  }
  _shell->scaffold()->pushSubPage(PageSpec{"FileListPage", {{"folderId", folderId}}});
  settle();
  auto* state = require("fileListPage")->findChild<FileListPageState*>("fileListPageState");
  ASSERT_NE(state, nullptr);
  OneFilePicker picker(big);
  state->setFilePicker(&picker);
  // Returns while the copy is still under way, so the test can watch the status and press cancel
  // in the meantime.
  state->importAudio();
  // Just the start of the status is compared, since the progress that follows it keeps changing.
  ASSERT_TRUE(test::spinUntil([&] { return state->importStatus().startsWith("正在导入 1/1：lecture.wav"); }, 10000));
  screenshot("file_list_import_progress");
  click(require("cancelImportButton"));
  // The cancel takes effect some time after the click, so the leftovers are checked once the
  // import has reported its end.
  ASSERT_TRUE(test::spinUntil([&] { return !state->isImporting(); }, 30000));
  // The three files of fillLibrary remain and no record was added for the cancelled one.
  EXPECT_EQ(fileNames(folderId).size(), 3);
  QStringList left;
  // A missing record does not prove that the disk is clear, so the import's target tree is
  // searched as well, subfolders included. The seeded files lie directly in the test's directory
  // and do not count here.
  QDirIterator it(storage().dataDirectory() + "/sync", QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) left << it.next();
  EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
}

}  // namespace
}  // namespace sonavi
