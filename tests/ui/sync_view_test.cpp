/*
 * Runs real syncs from the window and checks what the sync tab says before, during and after them.
 * A test logs in, adds local folders or files that then wait for upload, and may set a fault in
 * the service to delay or fail one request path. The fault has to be in place before the sync
 * button is clicked, because the run starts with that click. Runs are asynchronous, so tests poll
 * with QTest::qWaitFor, which keeps the event loop going, and then settle before reading texts.
 */
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QUuid>
#include <memory>

#include "models/audio_file.h"
#include "models/folder.h"
#include "service_process.h"
#include "services/cloud/api_client.h"
#include "services/cloud/auth_service.h"
#include "services/cloud/cloud_paths.h"
#include "services/cloud/service_url.h"
#include "support/temp_dir.h"
#include "widgets/frame/design_system/theme_types.h"
#include "service_window_fixture.h"

namespace sonavi {
namespace {

namespace svc = service::test;

// The sync tab in the real window, against a fresh reference service on
// loopback: logged out, idle with records waiting, a run in progress, its
// outcome and a failure.
class SyncViewTest : public ServiceWindowTest {
 protected:
  // The documents folder is redirected into the test's temporary directory, where addOwnFile()
  // also puts its audio under "sync".
  void SetUp() override {
    ServiceWindowTest::SetUp();
    CloudPaths::setDocumentsDirectory(_dir.path());
  }
  // Hides the base version that takes an address, hence the qualified call. The address shows up
  // again in the tab's email line.
  void logIn() { ServiceWindowTest::logIn(QStringLiteral("learner@example.com")); }
  // Tells the service how to answer requests to one path: late with "delayMs", or with a given
  // "status" and "body". No answer or a status other than 200 fails the test here, before a run
  // could pass through without the fault.
  void fault(const svc::Json& body) {
    svc::ApiSession api(*_service);
    const auto answer = api.post("/__test/fault", body);
    ASSERT_TRUE(answer && answer->status == 200);
  }
  // The folder is returned because callers need its id and name, for files placed in it and for
  // the text of a refusal.
  std::shared_ptr<Folder> addFolder(const QString& name) {
    auto folder = std::make_shared<Folder>();
    folder->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    folder->name = name;
    folder->createdAt = AppDateUtils::now();
    StorageService::instance().addFolder(folder);
    return folder;
  }
  // Stores an audio record with a real file behind it, in a directory named after the folder. The
  // directory is made first, since writing the file would not create it. The content is 3 + 3000 =
  // 3003 bytes.
  void addOwnFile(const Folder& folder, const QString& name) {
    const QString dir = _dir.path() + QStringLiteral("/sync/") + folder.name;
    QDir().mkpath(dir);
    auto file = std::make_shared<AudioFile>();
    file->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    file->folderId = folder.id;
    file->fileName = name;
    file->filePath = dir + QLatin1Char('/') + name;
    test::writeAll(file->filePath, QByteArray("ID3") + QByteArray(3000, 'x'));
    file->duration = 30;
    file->createdAt = AppDateUtils::now();
    StorageService::instance().addAudioFile(file);
  }
  void openSync() {
    click(require("navItem3"));
    settle();
    ASSERT_EQ(shownTitle(), "同步");
  }
  // False for an item that does not exist as well as for a hidden one, so it can be polled while
  // cards come and go. isVisible() also takes hidden parents into account.
  bool shown(const QString& name) {
    QQuickItem* found = item(name);
    return found && found->isVisible();
  }
  QString textOf(const QString& name) { return require(name)->property("text").toString(); }
  // Answers the confirmation dialog on top.
  void confirmDialog() {
    click(require("confirmDialogConfirm"));
    settle(400);
  }

};

TEST_F(SyncViewTest, LoggedOutTheTabInvitesToLogIn) {
  openSync();
  EXPECT_TRUE(shown("syncLoggedOutView"));
  EXPECT_FALSE(shown("syncList"));
  EXPECT_EQ(textOf("syncLoggedOutTitle"), "登录以同步数据");
  for (const char* icon : {"cloud_off", "login", "pending_actions", "bug_report"}) {
    // A known icon name gives a glyph of one UTF-16 unit; any other length means the icon would
    // not show as intended.
    EXPECT_EQ(QmlAppTheme::iconGlyph(icon).size(), 1) << icon;
  }
  screenshot("sync_logged_out");
  click(require("syncLoginButton"));
  settle();
  EXPECT_EQ(shownTitle(), "登录");
}

// Follows one complete run: idle, the question before the sync, progress, the closing dialog and
// the result. The records are added after the login and before the tab opens, so the pending card
// has something to show.
TEST_F(SyncViewTest, IdleWithRecordsWaitingThenARunAndItsResult) {
  logIn();
  const auto folder = addFolder(QStringLiteral("晨读"));
  addFolder(QStringLiteral("新闻听力"));
  addOwnFile(*folder, QStringLiteral("BBC 6 Minute English.mp3"));
  openSync();
  EXPECT_FALSE(shown("syncLoggedOutView"));
  EXPECT_TRUE(shown("syncStatusCard"));
  EXPECT_TRUE(shown("syncPendingCard"));
  EXPECT_FALSE(shown("syncProgressCard"));
  EXPECT_EQ(textOf("syncLastSyncText"), "最后同步时间：从未同步");
  EXPECT_EQ(textOf("syncEmailText"), "邮箱：learner@example.com");
  screenshot("sync_logged_in_idle");

  // The run waits at its first push, so the progress card can be seen.
  fault({{"path", "/api/sync/push"}, {"delayMs", 2500}});
  click(require("syncButton"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return item("preSyncSkip") != nullptr; }, 5000));
  settle(400);
  screenshot("sync_presync_dialog");
  click(require("preSyncSkip"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown("syncProgressCard"); }, 5000));
  settle(300);
  // Read soon after the card appears, while the first push is still held for its 2500 ms, so the
  // count is still 0.
  EXPECT_EQ(textOf("syncProgressTitle"), "上传中: 目录");
  EXPECT_EQ(textOf("syncProgressCount"), "0 / 1");
  EXPECT_EQ(require("syncButton")->property("text").toString(), "同步中...");
  screenshot("sync_progress");

  // The limit of 20 s has to cover the delayed push and the rest of the run.
  ASSERT_TRUE(QTest::qWaitFor([&] { return item("confirmDialogConfirm") != nullptr; }, 20000));
  settle(400);
  screenshot("sync_done_dialog");
  confirmDialog();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown("syncResultCard") && !shown("syncProgressCard"); }, 5000));
  // Compares the three characters and the space before the number, and leaves the number itself
  // open.
  EXPECT_EQ(textOf("syncResultSummary").left(4), "共同步 ");
  EXPECT_NE(textOf("syncLastSyncText"), "最后同步时间：从未同步");
  EXPECT_EQ(require("syncButton")->property("text").toString(), "增量同步");
  screenshot("sync_result");

  // The title's double click shows the debug card.
  QQuickItem* title = require("syncTitle");
  // The double click takes window coordinates, so the centre of the title is mapped from the item
  // to the scene first.
  const QPointF centre = title->mapToScene(QPointF(title->width() / 2, title->height() / 2));
  QTest::mouseDClick(_window, Qt::LeftButton, {}, centre.toPoint());
  settle();
  EXPECT_TRUE(shown("syncDebugCard"));
  QQuickItem* list = require("syncList");
  // Scrolls to the end, where the offset is content height minus view height: 900 in a view of 600
  // gives 300. A list shorter than its view would give a negative offset, which max() turns into
  // 0.
  list->setProperty("contentY", std::max(0.0, list->property("contentHeight").toReal() - list->height()));
  settle();
  screenshot("sync_debug");
}

// A record the service refuses is said after the run, which goes on; damage
// found at a start is said before the full run it causes, and after it.
TEST_F(SyncViewTest, RefusedRecordsAndARunMadeFullByDamageAreSaid) {
  logIn();
  // 17 * 1024 = 17408 characters of one byte each, just over the limit of 16 KiB, which is 16384
  // bytes.
  auto big = addFolder(QString(17 * 1024, QLatin1Char('x')));
  addFolder(QStringLiteral("晨读"));
  // Set before the tab opens, so that the notice is there on its first showing.
  StorageService::instance().setDamagedBeforeFullSync(QStringLiteral("words"));
  openSync();
  EXPECT_TRUE(shown("syncDamageNotice"));
  EXPECT_EQ(textOf("syncDamageNotice"), "本机数据文件曾损坏并已修复，下次同步将完整同步");
  screenshot("sync_damage_notice");
  click(require("syncButton"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // The condition also acts: on each poll it confirms a dialog that is open, because the run
        // would otherwise wait for an answer and the result card would not come.
        if (QQuickItem* ok = item("confirmDialogConfirm")) click(ok);
        return shown("syncResultCard") && !shown("syncProgressCard");
      },
      20000));
  settle(400);
  // A refused record is not a failed run, so it has a card of its own and the error card stays
  // away.
  EXPECT_FALSE(shown("syncErrorCard"));
  ASSERT_TRUE(shown("syncRefusedCard"));
  EXPECT_EQ(require("syncRefusedTitle")->property("text").toString(), "1 条记录无法同步");
  // The id is a UUID of 36 characters without braces; the line shows the first 24 and an ellipsis.
  EXPECT_EQ(textOf("syncRefusedLine_0"), QStringLiteral("目录 “%1…”：文本超过 16 KiB 的上限").arg(big->id.left(24)));
  EXPECT_FALSE(item("syncRefusedLine_1"));
  EXPECT_EQ(textOf("syncResultLine_0"), "本机数据文件曾损坏，本次已完整同步");
  EXPECT_FALSE(shown("syncDamageNotice"));
  // The full run clears the mark, and with it the reason for the notice.
  EXPECT_TRUE(StorageService::instance().damagedBeforeFullSync().isEmpty());
  screenshot("sync_refused_records");
}

TEST_F(SyncViewTest, AFailedRunShowsTheErrorCard) {
  logIn();
  addFolder(QStringLiteral("晨读"));
  // The push fails with a server error while the login stays valid, so the tab keeps its logged-in
  // view and shows the error beside the result card.
  fault({{"path", "/api/sync/push"}, {"status", 500}});
  openSync();
  click(require("syncButton"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown("syncErrorCard"); }, 20000));
  settle();
  EXPECT_EQ(textOf("syncErrorText"), "服务器内部错误，请联系管理员");
  EXPECT_TRUE(shown("syncResultCard"));
  screenshot("sync_error");
}

TEST_F(SyncViewTest, AnExpiredLoginTurnsTheTabToTheLoginInvitation) {
  logIn();
  addFolder(QStringLiteral("晨读"));
  // A 401 with this code ends the login in the middle of a run. Unlike the 500 above, it replaces
  // the whole view with the invitation, which carries its own error card.
  fault({{"path", "/api/sync/pull"}, {"status", 401}, {"body", {{"code", "TOKEN_EXPIRED"}}}});
  openSync();
  click(require("syncButton"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown("syncLoggedOutView"); }, 20000));
  settle();
  EXPECT_TRUE(shown("syncLoggedOutErrorCard"));
  screenshot("sync_logged_out_after_401");
}

}  // namespace
}  // namespace sonavi
