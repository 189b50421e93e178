/*
 * Drives the sync screen's state object, SyncPageState, through whole runs against a test service
 * and checks what the user would see. The fixture supplies two data directories, scripted dialog
 * and confirm answers, and a wake lock that counts its use. A typical test logs in, adds folders
 * and audio files, scripts the answers, runs startSyncFlow() and then reads the page, the recorded
 * dialogs and the stored files. Answers must be in place before the flow starts, because the flow
 * takes them as it goes. The SyncPageTexts cases at the end need no service and check the static
 * text helpers on hand-built results.
 */
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include "screens/library/audio_library_tab.h"
#include "providers/folder_provider.h"
#include "sync_screen_fixture.h"
#include "widgets/frame/desktop_scaffold.h"

namespace sonavi {
namespace {

using test::run;
using test::spinUntil;
using test::SyncScreenTest;

// Content and length both depend on i, so a file stored under the wrong name shows up in a byte
// comparison. For i = 1 this is the 15-character prefix, the digit 1 and 4001 times 'b', 4017
// bytes together. Keep i between 0 and 25 if the filler is to stay a lowercase letter.
QByteArray audioBytes(int i) { return QByteArray("ID3-test-audio-") + QByteArray::number(i) + QByteArray(4000 + i, 'a' + i); }

// Covers the logged-out view first and then the switch to the logged-in view on the same page
// object, without opening the page again.
TEST_F(SyncScreenTest, LoggedOutTheScreenInvitesToLogInAndOpensTheLoginPage) {
  SyncPageState& page = openPage();
  EXPECT_FALSE(page.isLoggedIn());
  EXPECT_TRUE(page.pendingCounts().empty());
  EXPECT_FALSE(page.hasPending());

  DesktopScaffoldState desk;
  // Tab 3 is made current before the flow starts, because the login page is expected on that tab's
  // stack.
  desk.switchToTab(3);
  page.setScaffold(&desk);
  // The flow ends while the login page is still open. No result, dialog or wake lock use may come
  // from it.
  run(page.startSyncFlow());
  EXPECT_EQ(desk.stackOf(3).last().component, "LoginPage");
  EXPECT_FALSE(page.hasResult());
  EXPECT_EQ(_wakeLock->enables, 0);
  EXPECT_TRUE(_host.dialogs.empty());

  // The login page closes with true: the screen now shows the logged-in view.
  addFolder(QStringLiteral("晨读"));
  logIn();
  // Created after logIn(), so the repaint counted here comes from closing the login page and not
  // from the login itself.
  QSignalSpy repaints(&page, &SyncPageState::changed);
  desk.closePage(QStringLiteral("LoginPage"), true);
  EXPECT_TRUE(page.isLoggedIn());
  EXPECT_GE(repaints.count(), 1);
  EXPECT_EQ(page.emailText(), "邮箱：learner@example.com");
  EXPECT_EQ(page.lastSyncText(), "最后同步时间：从未同步");
  // There is a folder but no audio file, and a table with nothing waiting gets no row. The size is
  // asserted because the next lines index into the list.
  ASSERT_EQ(page.pendingRows().size(), 1);
  EXPECT_EQ(page.pendingRows()[0].toMap().value("label"), "目录");
  EXPECT_EQ(page.pendingRows()[0].toMap().value("badge"), "1 条");
}

// Both ways out of the dialog are tried, and neither may leave a result, an error or a changed
// file behind.
TEST_F(SyncScreenTest, ClosingThePreSyncDialogWithoutUploadingStartsNoRun) {
  logIn();
  const auto folder = addFolder(QStringLiteral("晨读"));
  const auto file = addOwnFile(_deviceA, *folder, QStringLiteral("a.mp3"), audioBytes(1));
  // The invalid QVariant stands for a dialog that was closed without a choice. It has to count as
  // a cancel, not as consent to sync without uploading.
  for (const QVariant& answer : {QVariant(QStringLiteral("cancel")), QVariant()}) {
    SyncPageState& page = openPage();
    _host.dialogs.clear();
    _host.dialogAnswers = {answer};
    run(page.startSyncFlow());
    ASSERT_EQ(_host.dialogs.size(), 1u);
    EXPECT_EQ(_host.dialogs[0].dialog, "PreSyncDialog");
    EXPECT_FALSE(page.hasResult()) << answer.toString().toStdString();
    EXPECT_FALSE(page.hasError());
    // The wake lock count shows that the flow stopped before a run: an enable here would mean work
    // had begun.
    EXPECT_EQ(_wakeLock->enables, 0);
    EXPECT_FALSE(file->objectKey.has_value());
    EXPECT_EQ(page.lastSyncText(), "最后同步时间：从未同步");
  }
}

TEST_F(SyncScreenTest, ThePreSyncDialogListsFiveNamesAndTheCount) {
  logIn();
  const auto folder = addFolder(QStringLiteral("晨读"));
  std::vector<std::shared_ptr<AudioFile>> files;
  for (int i = 1; i <= 6; ++i) files.push_back(addOwnFile(_deviceA, *folder, QStringLiteral("part%1.mp3").arg(i), audioBytes(i)));
  // A file already uploaded, and one pulled from elsewhere, are not offered.
  files[5]->objectKey = QStringLiteral("audio/elsewhere.mp3");
  // Stores the record again now that it has an object key. It keeps its id, so of the seven files
  // created six are offered: part1 to part5 and part7.
  storage().addAudioFile(files[5]);
  addOwnFile(_deviceA, *folder, QStringLiteral("part7.mp3"), audioBytes(7));

  const auto pending = SyncPageState::getPendingUploadFiles();
  ASSERT_EQ(pending.size(), 6u);
  QStringList offered;
  for (const auto& file : pending) offered.append(file->fileName);
  // Sorted because this test does not fix the order of the pending list. The dialog lines further
  // down are compared with the list in its own order.
  offered.sort();
  EXPECT_EQ(offered, (QStringList{"part1.mp3", "part2.mp3", "part3.mp3", "part4.mp3", "part5.mp3", "part7.mp3"}));

  const QVariantMap arguments = SyncPageState::preSyncDialogArguments(pending);
  EXPECT_EQ(arguments.value("title"), "同步前检查");
  EXPECT_EQ(arguments.value("heading"), "待上传文件 (6)：");
  const QStringList lines = arguments.value("lines").toStringList();
  ASSERT_EQ(lines.size(), 6);
  // Six files give five name lines and one closing line. The number in the closing line is the
  // total of 6, not the one name left out.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(lines[i], "  • " + pending[static_cast<std::size_t>(i)]->fileName);
  EXPECT_EQ(lines[5], "  • ... 等共 6 个");
}

// Device A uploads its own files before the run and pushes everything;
// device B pulls the records, is offered the six audio files and downloads
// them. Both are data directories of their own against one service.
TEST_F(SyncScreenTest, UploadsBeforeTheRunAndDownloadsOnTheOtherDevice) {
  logIn();
  const auto folder = addFolder(QStringLiteral("晨读"));
  std::vector<std::shared_ptr<AudioFile>> files;
  for (int i = 1; i <= 6; ++i) files.push_back(addOwnFile(_deviceA, *folder, QStringLiteral("part%1.mp3").arg(i), audioBytes(i)));

  SyncPageState& page = openPage();
  EXPECT_TRUE(page.hasPending());
  QVariantList rows = page.pendingRows();
  // Row 0 is the folder and row 1 the audio files, so the label and badge below are read from
  // index 1.
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[1].toMap().value("label"), "音频文件");
  EXPECT_EQ(rows[1].toMap().value("badge"), "6 条");

  // What the screen shows while it goes, and whether the display was kept awake.
  QStringList transferCounts;
  // Starts true and is combined with "and", so one repaint during the run without exactly one held
  // wake lock turns it false for good.
  bool wakeLockHeldDuringRun = true;
  bool progressSeen = false;
  // The lambda refers to local variables. That holds because the page, and the connection with it,
  // is destroyed by _page.reset() further down, while those locals still exist. The same count may
  // be repainted several times, so a text is added only when it differs from the last one.
  QObject::connect(&page, &SyncPageState::changed, [&] {
    if (page.isTransferring() && !page.transferCountText().isEmpty() &&
        (transferCounts.isEmpty() || transferCounts.last() != page.transferCountText()))
      transferCounts.append(page.transferCountText());
    if (page.isSyncing()) wakeLockHeldDuringRun = wakeLockHeldDuringRun && _wakeLock->held == 1;
    progressSeen = progressSeen || page.showProgressCard();
  });
  // This answer makes the flow upload the files first and then sync, so the records are pushed
  // with their object keys set.
  _host.dialogAnswers = {QStringLiteral("upload_and_sync")};
  run(page.startSyncFlow());

  // Seven texts for six files: the count is shown once before the first file is done and then
  // after each one.
  EXPECT_EQ(transferCounts, (QStringList{"0 / 6", "1 / 6", "2 / 6", "3 / 6", "4 / 6", "5 / 6", "6 / 6"}));
  for (const auto& file : files) {
    ASSERT_TRUE(file->objectKey.has_value());
    // Uploaded files are the service's now: the library stops counting them.
    EXPECT_EQ(file->storageType, StorageType::internal);
  }
  ASSERT_TRUE(page.hasResult());
  EXPECT_TRUE(page.resultSuccess());
  EXPECT_EQ(page.resultTitle(), "同步成功");
  // Counts records, not file transfers: the six audio records and their folder are pushed in the
  // run that follows the uploads.
  EXPECT_EQ(page.result()->count("push_audio_files"), 6);
  EXPECT_EQ(page.result()->count("push_folders"), 1);
  EXPECT_FALSE(page.hasError());
  EXPECT_FALSE(page.isSyncing());
  EXPECT_FALSE(page.isTransferring());
  EXPECT_TRUE(progressSeen);
  EXPECT_TRUE(wakeLockHeldDuringRun);
  // One enable covers both the uploads and the run. If each phase took its own lock, this would be
  // 2. The held count below shows that it was given back.
  EXPECT_EQ(_wakeLock->enables, 1);
  EXPECT_EQ(_wakeLock->held, 0);
  EXPECT_NE(page.lastSyncText(), "最后同步时间：从未同步");
  // Nothing to download here: the plain notice.
  ASSERT_EQ(_host.confirms.size(), 1u);
  EXPECT_EQ(_host.confirms[0].title, "同步");
  EXPECT_EQ(_host.confirms[0].message, "同步完成");
  EXPECT_EQ(_host.dialogs.size(), 1u);  // only the pre-sync dialog

  // Device B.
  _page.reset();
  // From here on storage() works on device B's directory. Device A's page was dropped first, and
  // the login must come after this call so that it belongs to B.
  open(_deviceB);
  logInAsOtherMachine();
  _host.confirms.clear();
  _host.dialogs.clear();
  // Device B has no files of its own to upload, so no pre-sync dialog appears and the single
  // answer goes to the download prompt. The check for exactly one dialog below depends on this.
  _host.dialogAnswers = {true};
  QSignalSpy libraryNotices(_audio.get(), &AudioProvider::changed);
  SyncPageState& pageB = openPage();
  run(pageB.startSyncFlow());
  ASSERT_TRUE(pageB.resultSuccess());
  // The records arrive before the audio does: the pull brings six entries, and the prompt then
  // offers the files that belong to them.
  EXPECT_EQ(pageB.result()->count("pull_audio_files"), 6);
  ASSERT_EQ(_host.dialogs.size(), 1u);
  EXPECT_EQ(_host.dialogs[0].dialog, "DownloadPromptDialog");
  const QVariantMap prompt = _host.dialogs[0].arguments;
  EXPECT_EQ(prompt.value("title"), "发现待下载文件");
  EXPECT_EQ(prompt.value("message"), "同步完成，有 6 个音频文件尚未下载到本地，是否立即下载？");
  EXPECT_EQ(prompt.value("lines").toStringList().size(), 6);
  ASSERT_EQ(_host.confirms.size(), 1u);
  EXPECT_EQ(_host.confirms[0].title, "下载完成");
  EXPECT_EQ(_host.confirms[0].message, "下载完成：成功 6 个，失败 0 个");
  // The downloads change what the library can play, so its provider has to announce a change at
  // least once.
  EXPECT_GE(libraryNotices.count(), 1);
  EXPECT_FALSE(pageB.isTransferring());

  const auto pulled = storage().getAllAudioFiles();
  ASSERT_EQ(pulled.size(), 6u);
  for (const auto& file : pulled) {
    EXPECT_EQ(file->storageType, StorageType::internal) << file->fileName.toStdString();
    // The path must lie in device B's own directory, under the folder's name. A path carried over
    // from device A would fail here.
    EXPECT_TRUE(file->filePath.startsWith(_deviceB.path() + "/sync/晨读/")) << file->filePath.toStdString();
    // Takes the digit after "part": "part3.mp3" gives 3, and the content must then equal
    // audioBytes(3). This works for one-digit numbers, so going past part9 needs another way to
    // read the number.
    const int i = file->fileName.mid(4, 1).toInt();
    EXPECT_EQ(test::readAll(file->filePath), audioBytes(i)) << file->fileName.toStdString();
  }
  EXPECT_TRUE(SyncPageState::getPendingDownloadFiles().empty());
  EXPECT_EQ(_wakeLock->held, 0);
}

// Ties the sync screen to the library tab: the upload moves files from external to internal
// storage, and the library's waiting count must follow from 2 to 0.
TEST_F(SyncScreenTest, AfterTheUploadTheLibraryNoLongerCountsTheFilesAsWaiting) {
  logIn();
  const auto folder = addFolder(QStringLiteral("晨读"));
  addOwnFile(_deviceA, *folder, QStringLiteral("a.mp3"), audioBytes(1));
  addOwnFile(_deviceA, *folder, QStringLiteral("b.mp3"), audioBytes(2));
  // Declared before the library state, which is given its address, so it is destroyed after it.
  FolderProvider folders;
  AudioLibraryTabState library;
  library.setFolderProvider(&folders);
  library.setAudioProvider(_audio.get());
  library.rebuild();
  EXPECT_EQ(library.goalCard().value("pendingText"), "2 个文件");

  SyncPageState& page = openPage();
  _host.dialogAnswers = {QStringLiteral("upload_and_sync")};
  run(page.startSyncFlow());
  ASSERT_TRUE(page.resultSuccess());
  // The card is read after another rebuild(), so the new number comes from the records as the run
  // left them.
  library.rebuild();
  EXPECT_EQ(library.goalCard().value("pendingText"), "0 个文件");
  EXPECT_TRUE(SyncPageState::getPendingUploadFiles().empty());
}

// One failed upload must not fail the run. The good file changes its storage type, while the
// failed one stays external without a key and is offered again next time.
TEST_F(SyncScreenTest, AFailedUploadLeavesTheFileWaitingAndTheRunGoesOn) {
  logIn();
  const auto folder = addFolder(QStringLiteral("晨读"));
  const auto good = addOwnFile(_deviceA, *folder, QStringLiteral("good.mp3"), audioBytes(1));
  const auto gone = addOwnFile(_deviceA, *folder, QStringLiteral("gone.mp3"), audioBytes(2));
  // Removes the audio from disk but keeps its record, so the file is still listed as pending and
  // fails when its turn to upload comes.
  QFile::remove(gone->filePath);
  SyncPageState& page = openPage();
  _host.dialogAnswers = {QStringLiteral("upload_and_sync")};
  run(page.startSyncFlow());
  EXPECT_TRUE(page.resultSuccess());
  EXPECT_EQ(good->storageType, StorageType::internal);
  EXPECT_FALSE(gone->objectKey.has_value());
  EXPECT_EQ(gone->storageType, StorageType::external);
  ASSERT_EQ(SyncPageState::getPendingUploadFiles().size(), 1u);
  EXPECT_EQ(SyncPageState::getPendingUploadFiles()[0]->id, gone->id);
}

// Device A uploads one file, and device B declines the download. The records are synced all the
// same, and the closing notice has another title and names the number left.
TEST_F(SyncScreenTest, DownloadingLaterLeavesTheFilesPendingAndSaysHowMany) {
  logIn();
  const auto folder = addFolder(QStringLiteral("晨读"));
  addOwnFile(_deviceA, *folder, QStringLiteral("a.mp3"), audioBytes(1));
  _host.dialogAnswers = {QStringLiteral("upload_and_sync")};
  run(openPage().startSyncFlow());

  _page.reset();
  open(_deviceB);
  logInAsOtherMachine();
  _host.confirms.clear();
  // The dialogs recorded on device A are not cleared here, so this test checks the confirms and
  // not the number of dialogs.
  _host.dialogAnswers = {false};
  SyncPageState& page = openPage();
  run(page.startSyncFlow());
  ASSERT_EQ(_host.confirms.size(), 1u);
  EXPECT_EQ(_host.confirms[0].title, "同步完成");
  EXPECT_EQ(_host.confirms[0].message, "同步完成，有 1 个文件待下载");
  ASSERT_EQ(SyncPageState::getPendingDownloadFiles().size(), 1u);
  // The pending storage type is what marks a record whose audio is still to be fetched, so a later
  // run can offer it again.
  EXPECT_EQ(SyncPageState::getPendingDownloadFiles()[0]->storageType, StorageType::pending);
}

// A 401 ends the login: the run reports the marker table's text for it, and
// the screen turns to the login invitation.
TEST_F(SyncScreenTest, AnUnauthorizedAnswerShowsTheErrorAndTheLoggedOutView) {
  logIn();
  addFolder(QStringLiteral("晨读"));
  // The pull is answered with 401 and a body in English. The error text expected below is the
  // app's own wording, not the "expired" of the body.
  fault({{"path", "/api/sync/pull"}, {"status", 401}, {"body", {{"code", "TOKEN_EXPIRED"}, {"message", "expired"}}}});
  SyncPageState& page = openPage();
  ASSERT_TRUE(page.isLoggedIn());
  run(page.startSyncFlow());
  ASSERT_TRUE(page.hasResult());
  EXPECT_FALSE(page.resultSuccess());
  EXPECT_EQ(page.resultTitle(), "同步失败");
  EXPECT_TRUE(page.resultLines().isEmpty());
  EXPECT_EQ(page.errorText(), "登录已过期，请重新登录");
  EXPECT_FALSE(page.isLoggedIn());
  EXPECT_FALSE(page.isSyncing());
  // A failed run ends without the closing notice and without a download prompt; the error is shown
  // on the page itself.
  EXPECT_TRUE(_host.confirms.empty());
  EXPECT_TRUE(_host.dialogs.empty());
  // Together these two show that the wake lock was taken for the run and released on the failure
  // path too.
  EXPECT_EQ(_wakeLock->enables, 1);
  EXPECT_EQ(_wakeLock->held, 0);
}

// Unlike the 401, a 500 leaves the login in place, so the user can simply start again. The second
// run must also clear the error left by the first.
TEST_F(SyncScreenTest, AServerFailureShowsItsTextAndReleasesTheWakeLock) {
  logIn();
  addFolder(QStringLiteral("晨读"));
  // The fault does not outlast the first run: the second one succeeds although the test does
  // nothing to lift it.
  fault({{"path", "/api/sync/push"}, {"status", 500}});
  SyncPageState& page = openPage();
  run(page.startSyncFlow());
  EXPECT_FALSE(page.resultSuccess());
  EXPECT_EQ(page.errorText(), "服务器内部错误，请联系管理员");
  EXPECT_TRUE(page.isLoggedIn());
  EXPECT_EQ(_wakeLock->held, 0);
  // The next run starts clean.
  run(page.startSyncFlow());
  EXPECT_TRUE(page.resultSuccess());
  EXPECT_FALSE(page.hasError());
}

// Logged in to another account than the one this library synced with (the
// login screen closed while it asked, say): the screen asks before its run.
TEST_F(SyncScreenTest, ARunInAnotherAccountAsksFirstAndStartsOnlyWhenTheUserAgrees) {
  logIn();
  addFolder(QStringLiteral("晨读"));
  run(openPage().startSyncFlow());
  ASSERT_TRUE(_page->resultSuccess());
  const QString other = QStringLiteral("other@example.com");
  // Logs in through AuthService directly and not through the login page, so a question asked there
  // is bypassed and the sync flow has to ask on its own.
  run(AuthService::instance().sendCode(other));
  run(AuthService::instance().login(other, QString::fromStdString(_service->waitForCode(other.toStdString())),
                                    QStringLiteral("desk-7 (Windows)")));
  // A separate login to the second account, used to look at what the service holds there without
  // going through the page or its stored state.
  const sonavi::service::test::Login otherDevice = sonavi::service::test::loginAs(*_service, other.toStdString(), "PC-09 (Linux)", std::string("nine"));
  // Returns how many folder records the other account has. A null lastSyncAt asks from the
  // beginning, and the limit of 50 is far above the single folder made here.
  auto foldersOfOther = [&] {
    sonavi::service::test::ApiSession api(*_service, otherDevice.token);
    return sonavi::service::test::bodyOf(api.post("/api/sync/pull", sonavi::service::test::Json{{"table", "folders"}, {"lastSyncAt", nullptr}, {"offset", 0},
                                                           {"limit", 50}}))["records"].size();
  };

  // The two answers are an explicit no and a question closed without an answer. Both must stop the
  // flow before anything is pushed, which the folder count of 0 confirms on the service's side.
  for (const std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
    _host.confirms.clear();
    _host.confirmAnswers = {answer};
    SyncPageState& page = openPage();
    run(page.startSyncFlow());
    ASSERT_EQ(_host.confirms.size(), 1u);
    EXPECT_EQ(_host.confirms[0].title, "合并到这个账号？");
    EXPECT_TRUE(_host.confirms[0].message.contains("这个资料库上次与 learner@example.com 同步"));
    // Refusing sets an error text but no result, because no run took place that could have failed.
    EXPECT_FALSE(page.hasResult());
    EXPECT_EQ(page.errorText(), "这个资料库上次与 learner@example.com 同步，现在登录的是 other@example.com："
                                "尚未确认把资料库合并到该账号，本次没有同步");
    EXPECT_FALSE(page.isSyncing());
    EXPECT_EQ(foldersOfOther(), 0u);
  }

  _host.confirms.clear();
  _host.confirmAnswers = {true};
  SyncPageState& page = openPage();
  run(page.startSyncFlow());
  EXPECT_TRUE(page.resultSuccess()) << page.errorText().toStdString();
  // The count goes from 0 to 1: after the consent, the folder that had been pushed to the first
  // account is pushed to this one as well.
  EXPECT_EQ(foldersOfOther(), 1u);
  // Agreed once: the next run asks nothing.
  _host.confirms.clear();
  run(page.startSyncFlow());
  // Other notices, such as the one closing the run, may still appear, so the loop looks for the
  // merge question by its title instead of expecting an empty list.
  for (const auto& shown : _host.confirms) EXPECT_NE(shown.title, "合并到这个账号？");
  EXPECT_TRUE(page.resultSuccess());
}

// While one screen's run goes, a screen built again (its tab shown anew)
// keeps both buttons inert; the wake lock and the flag go when the run
// ends, also when the screen that started it is gone.
TEST_F(SyncScreenTest, TheRunHoldsTheWakeLockUntilItEndsEvenWithoutItsScreen) {
  logIn();
  addFolder(QStringLiteral("晨读"));
  // The delay keeps the push open for 1.5 seconds, which leaves time to open a second page and
  // destroy the first while the run goes on.
  fault({{"path", "/api/sync/push"}, {"delayMs", 1500}});
  // Held by the test itself, because openPage() works with the fixture's one page and two are
  // needed at the same time here.
  auto first = std::make_unique<SyncPageState>();
  first->setDialogHost(&_host);
  // Starts the run without waiting for its end, unlike run(startSyncFlow()), so the steps below
  // happen while it is under way.
  first->startSync();
  ASSERT_TRUE(spinUntil([&] { return first->isSyncing(); }));
  EXPECT_EQ(_wakeLock->held, 1);

  SyncPageState& second = openPage();
  EXPECT_TRUE(second.isBusy());
  EXPECT_EQ(second.syncButtonText(), "同步中...");
  // Both flows must return without effect while another page's run goes on. The enable count
  // staying at 1 shows that neither began a run.
  run(second.startSyncFlow());
  run(second.startFullSyncFlow());
  EXPECT_EQ(_wakeLock->enables, 1);

  // Set up after the refused calls, so the repaint counted is one that comes from here on, when
  // the first page goes and its run ends.
  QSignalSpy repaints(&second, &SyncPageState::changed);
  // Destroys the page in the middle of its run. The run must still reach its end, release the wake
  // lock and tell the remaining page, so nothing it needs until then may belong to this object.
  first.reset();
  ASSERT_TRUE(spinUntil([&] { return _wakeLock->held == 0; }));
  EXPECT_FALSE(second.isBusy());
  EXPECT_EQ(second.syncButtonText(), "增量同步");
  EXPECT_GE(repaints.count(), 1);
  EXPECT_EQ(_wakeLock->disables, 1);
}

// The same protection one phase earlier: uploads already count as busy although the sync itself
// has not begun.
TEST_F(SyncScreenTest, AScreenRebuiltDuringTheUploadsBeforeARunStartsNothing) {
  logIn();
  const auto folder = addFolder(QStringLiteral("晨读"));
  const auto file = addOwnFile(_deviceA, *folder, QStringLiteral("a.mp3"), audioBytes(1));
  fault({{"path", "/api/upload"}, {"delayMs", 1500}});
  auto first = std::make_unique<SyncPageState>();
  first->setDialogHost(&_host);
  _host.dialogAnswers = {QStringLiteral("upload_and_sync")};
  first->startSync();
  // Waits for isBusy() and not isSyncing(), because the delayed upload comes before the sync.
  ASSERT_TRUE(spinUntil([&] { return first->isBusy(); }));
  EXPECT_EQ(_wakeLock->held, 1);

  SyncPageState& second = openPage();
  EXPECT_TRUE(second.isBusy());
  run(second.startSyncFlow());
  // The first page's dialog has used up the single scripted answer, so there is none left for a
  // second dialog.
  EXPECT_TRUE(_host.dialogAnswers.empty());

  ASSERT_TRUE(spinUntil([&] { return !first->isBusy(); }));
  EXPECT_TRUE(first->resultSuccess());
  EXPECT_EQ(file->storageType, StorageType::internal);
  // One enable for the upload and the run together, and none from the second page.
  EXPECT_EQ(_wakeLock->enables, 1);
  EXPECT_EQ(_wakeLock->held, 0);
  EXPECT_FALSE(second.isBusy());
}

// The full flow clears the watermarks before it shows the pre-sync dialog. A cancel therefore does
// not bring them back, and the next run is a full one.
TEST_F(SyncScreenTest, AFullSyncForgetsTheWatermarksEvenWhenTheDialogIsCancelled) {
  logIn();
  addFolder(QStringLiteral("晨读"));
  SyncPageState& page = openPage();
  run(page.startSyncFlow());
  ASSERT_TRUE(page.resultSuccess());
  EXPECT_NE(page.lastSyncText(), "最后同步时间：从未同步");

  const auto folder = storage().getAllFolders().front();
  // A file waiting for upload is what makes the pre-sync dialog appear, so that there is something
  // to cancel.
  addOwnFile(_deviceA, *folder, QStringLiteral("late.mp3"), audioBytes(3));
  _host.dialogAnswers = {QStringLiteral("cancel")};
  run(page.startFullSyncFlow());
  EXPECT_EQ(page.lastSyncText(), "最后同步时间：从未同步");
  EXPECT_FALSE(storage().getSettings()->lastSyncAtByTable.has_value());
  EXPECT_EQ(_wakeLock->enables, 1);  // no second run

  // The full run pushes every record again.
  _host.dialogAnswers = {QStringLiteral("skip")};
  run(page.startFullSyncFlow());
  ASSERT_TRUE(page.resultSuccess());
  // The folder was already pushed by the first run and has not changed since. It is counted again
  // because its watermark is gone.
  EXPECT_EQ(page.result()->count("push_folders"), 1);
  // The audio record is pushed even though "skip" left its file without an upload.
  EXPECT_EQ(page.result()->count("push_audio_files"), 1);
  EXPECT_NE(page.lastSyncText(), "最后同步时间：从未同步");
}

// Feeds events straight into the page, without a login or a run, and records when it repaints and
// which value it shows then.
TEST_F(SyncScreenTest, ProgressRepaintsAtMostEveryTwoHundredMillisecondsAndShowsTheLastEvent) {
  SyncPageState& page = openPage();
  QElapsedTimer clock;
  clock.start();
  std::vector<qint64> repaintTimes;
  std::vector<std::int64_t> repaintValues;
  QObject::connect(&page, &SyncPageState::changed, [&] {
    repaintTimes.push_back(clock.elapsed());
    // The value -1 marks a repaint without progress, so it cannot be mistaken for an event, whose
    // numbers start at 1.
    repaintValues.push_back(page.shownProgress() ? page.shownProgress()->current : -1);
  });
  // A burst: one event every 10 ms for about a second.
  int sent = 0;
  while (clock.elapsed() < 1000) {
    page.onSyncProgress(SyncProgress{QStringLiteral("pull"), QStringLiteral("sentences"), ++sent, 500});
    QTest::qWait(10);
  }
  const qint64 burstEnd = clock.elapsed();
  // At 10 ms per event about 100 are possible in a second. A slow machine sends fewer, and above
  // 40 the burst is still much denser than the repaints.
  ASSERT_GT(sent, 40);
  ASSERT_FALSE(repaintTimes.empty());
  EXPECT_EQ(repaintValues.front(), 1);  // the first event repaints at once
  // Allows one millisecond less than the interval, because elapsed() gives whole milliseconds:
  // with 200 ms, a measured gap of 199 still passes.
  for (std::size_t i = 1; i < repaintTimes.size(); ++i) {
    EXPECT_GE(repaintTimes[i] - repaintTimes[i - 1], SyncPageState::kProgressRepaintMs - 1) << i;
  }
  // Upper limit for the whole burst: one repaint per full interval and one for the immediate first
  // event. With 200 ms and a burst of 1005 ms that is 1005 / 200 + 1 = 6.
  EXPECT_LE(static_cast<qint64>(repaintTimes.size()), burstEnd / SyncPageState::kProgressRepaintMs + 1);
  // The last event is shown once its interval has passed.
  QTest::qWait(SyncPageState::kProgressRepaintMs + 50);
  ASSERT_TRUE(page.shownProgress().has_value());
  EXPECT_EQ(page.shownProgress()->current, sent);
  // The last event usually falls inside an interval. It must be repainted late and not dropped, or
  // the card would stay on an older number.
  EXPECT_EQ(repaintValues.back(), sent);
}

// The run's last progress event reaches the card although it came within
// the interval: while the closing notice is open, the card shows the last
// table, not an older one.
TEST_F(SyncScreenTest, TheLastProgressEventOfARunIsShown) {
  logIn();
  addFolder(QStringLiteral("晨读"));
  SyncPageState& page = openPage();
  // Keeps the closing notice unanswered, which stops the flow at its very end with the progress
  // card still visible.
  _host.holdAnswers = true;
  page.startSync();
  ASSERT_TRUE(spinUntil([&] { return _host.heldCount() == 1; }));
  EXPECT_TRUE(page.isSyncing());
  // Waits longer than one repaint interval, so an event held back by the limit has had its turn.
  QTest::qWait(SyncPageState::kProgressRepaintMs + 50);
  ASSERT_TRUE(page.shownProgress().has_value());
  EXPECT_EQ(page.shownProgress()->phase, "pull");
  EXPECT_EQ(page.shownProgress()->table, "review_histories");
  EXPECT_EQ(page.progressTitle(), "下载中: 复习记录");
  // The run counts as going until the notice is answered, so the wake lock is still held here and
  // released after release().
  EXPECT_EQ(_wakeLock->held, 1);
  _host.release(QVariant());
  ASSERT_TRUE(spinUntil([&] { return !page.isSyncing(); }));
  EXPECT_FALSE(page.showProgressCard());
  EXPECT_EQ(_wakeLock->held, 0);
}

TEST_F(SyncScreenTest, ProgressTextsFollowTheEvent) {
  struct Case {
    SyncProgress event;
    QString title;
    QString count;
    double value;
  };
  // The cases cover the start, the middle and the end of a table (0/1, 50/100 = 0.5, 53/53 = 1.0).
  // The last has a total of 0, where the count turns to "..." and the value stays 0.0 instead of
  // dividing by zero.
  const Case cases[] = {
      {{"push", "groups", 0, 1}, "上传中: 复习分组", "0 / 1", 0.0},
      {{"pull", "sentences", 50, 100}, "下载中: 句子", "50 / 100", 0.5},
      {{"pull", "sentence_words", 53, 53}, "下载中: 句子单词关联", "53 / 53", 1.0},
      {{"pull", "review_histories", 7, 0}, "下载中: 复习记录", "...", 0.0},
  };
  for (const Case& c : cases) {
    // Opens the page again for each case. On one page the second event would come within the
    // repaint interval and would not be shown at once.
    SyncPageState& page = openPage();
    page.onSyncProgress(c.event);
    EXPECT_EQ(page.progressTitle(), c.title);
    EXPECT_EQ(page.progressCountText(), c.count);
    EXPECT_DOUBLE_EQ(page.progressValue(), c.value);
  }
}

// Tables with a count of 0 add no line, and a run that moved nothing has neither summary nor
// lines.
TEST(SyncPageTexts, TheResultCountsOnlyWhatMoved) {
  SyncResult result;
  result.success = true;
  for (const char* table : {"folders", "audio_files", "groups", "sentences", "words", "sentence_words", "review_histories"})
    result.counts.emplace_back(QStringLiteral("push_") + table, QString(table) == "folders" ? 3 : 0);
  for (const char* table : {"folders", "audio_files", "groups", "sentences", "words", "sentence_words", "review_histories"})
    result.counts.emplace_back(QStringLiteral("pull_") + table, QString(table) == "sentences" ? 2 : 0);
  // The summary adds both directions: 3 folders pushed and 2 sentences pulled make 5.
  EXPECT_EQ(SyncPageState::summaryFor(result), "共同步 5 条记录");
  EXPECT_EQ(SyncPageState::countLinesFor(result), (QStringList{"上传 目录: 3 条", "下载 句子: 2 条"}));

  SyncResult links;
  links.success = true;
  // A table name with an underscore of its own: after the direction prefix the rest must be taken
  // whole, or the label for words or sentences could appear instead.
  links.counts = {{"push_sentence_words", 4}, {"pull_groups", 1}};
  EXPECT_EQ(SyncPageState::countLinesFor(links), (QStringList{"上传 句子单词关联: 4 条", "下载 复习分组: 1 条"}));

  SyncResult nothing;
  nothing.success = true;
  nothing.counts = {{"push_folders", 0}, {"pull_folders", 0}};
  EXPECT_TRUE(SyncPageState::summaryFor(nothing).isEmpty());
  EXPECT_TRUE(SyncPageState::countLinesFor(nothing).isEmpty());
}

// Goes from no refused record to one and then to seven, to cover the empty texts, a shortened id
// and the cut after five lines.
TEST(SyncPageTexts, RefusedRecordsAreCountedAndTheFirstFiveListedWithTheirReason) {
  SyncResult result;
  result.success = true;
  EXPECT_TRUE(SyncPageState::refusedTitleFor(result).isEmpty());
  EXPECT_TRUE(SyncPageState::refusedLinesFor(result).isEmpty());
  result.refused.push_back({"sentences", "0f3c9a1e-5b7d-4c2e-9a11-2b8e6f0d4c3a", "文本超过 16 KiB 的上限"});
  EXPECT_EQ(SyncPageState::refusedTitleFor(result), "1 条记录无法同步");
  // Shows the first 24 characters of the 36-character id followed by an ellipsis. A short id such
  // as "w0" below is shown whole.
  EXPECT_EQ(SyncPageState::refusedLinesFor(result), QStringList{"句子 “0f3c9a1e-5b7d-4c2e-9a11-…”：文本超过 16 KiB 的上限"});
  for (int i = 0; i < 6; ++i) result.refused.push_back({"words", QStringLiteral("w%1").arg(i), "同步数据格式错误"});
  EXPECT_EQ(SyncPageState::refusedTitleFor(result), "7 条记录无法同步");
  // Seven refused records give six lines: the sentence, w0 to w3, and a closing line with the
  // total of 7, not the two left out.
  const QStringList lines = SyncPageState::refusedLinesFor(result);
  ASSERT_EQ(lines.size(), 6);
  EXPECT_EQ(lines[1], "单词 “w0”：同步数据格式错误");
  EXPECT_EQ(lines[5], "等 7 条");

  // A run made full by damage found at a start says so first.
  SyncResult full;
  full.success = true;
  full.fullAfterDamage = true;
  full.counts = {{"push_words", 2}};
  EXPECT_EQ(SyncPageState::countLinesFor(full), (QStringList{"本机数据文件曾损坏，本次已完整同步", "上传 单词: 2 条"}));
}

TEST(SyncPageTexts, TheLastSyncTimeIsTheLatestWatermarkInLocalTime) {
  // Fixes the time zone so that the expected text does not depend on the machine. tzset() makes
  // the C library read the new value, which stays set for the rest of the process.
  qputenv("TZ", "Asia/Shanghai");
  tzset();
  AppSettings settings;
  EXPECT_EQ(SyncPageState::lastSyncTime(settings), "从未同步");
  settings.lastSyncAtByTable = TextMap{{"folders", "2024-05-06T07:08:09.123Z"},
                                       {"words", "2024-05-06T16:30:00.000Z"},
                                       {"groups", "not a time"}};
  // 16:30 UTC is 00:30 on the next day at UTC+8, so the date changes too. The earlier folders
  // entry loses, and the unreadable groups entry is skipped instead of spoiling the result.
  EXPECT_EQ(SyncPageState::lastSyncTime(settings), "2024-05-07 00:30");
  settings.lastSyncAtByTable = TextMap{{"groups", "garbage"}};
  // With no readable time left, the text is the same as for settings without watermarks.
  EXPECT_EQ(SyncPageState::lastSyncTime(settings), "从未同步");
}

TEST_F(SyncScreenTest, TheDebugCardCountsEachBoxAndToggles) {
  const auto kept = addFolder(QStringLiteral("晨读"));
  const auto removed = addFolder(QStringLiteral("旧的"));
  // Deleting keeps the record and marks it, so the folder line counts 2 in total, 1 deleted and 1
  // live.
  storage().deleteFolder(removed->id);
  addOwnFile(_deviceA, *kept, QStringLiteral("a.mp3"), audioBytes(1));
  SyncPageState& page = openPage();
  EXPECT_FALSE(page.showDebug());
  // The lines are empty while the card is hidden; they are filled after toggleDebug().
  EXPECT_TRUE(page.debugLines().isEmpty());
  page.toggleDebug();
  const QStringList lines = page.debugLines();
  ASSERT_EQ(lines.size(), 7);
  EXPECT_EQ(lines[0], "folders: 总2 / 删1 / 活1");
  EXPECT_EQ(lines[1], "audio_files: 总1 / 删0 / 活1");
  // This table's line has a total and no deleted or live part, unlike the folder and audio lines.
  EXPECT_EQ(lines[4], "sentence_words: 总0");
  // Only the beginning is compared for the last two lines, so their numbers are left open. The
  // names here are those of the debug card: "review_history", where the sync tables use
  // "review_histories".
  EXPECT_TRUE(lines[5].startsWith("review_history: 总"));
  EXPECT_TRUE(lines[6].startsWith("groups: 总"));
  page.toggleDebug();
  EXPECT_FALSE(page.showDebug());
}

}  // namespace
}  // namespace sonavi
