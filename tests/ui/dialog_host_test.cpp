/*
 * Tests both sides of asking the user a question from a coroutine. The first half runs a screen
 * state against a fake host that replays or holds back answers; the second runs QmlDialogHost,
 * which announces a dialog by signal and resumes the waiting task when finish() is called with the
 * same id. An answer can be true, false or absent, and absent covers both a dismissed dialog and a
 * host that was destroyed. The tasks run up to their first wait as soon as they are called, so
 * requests can be checked before QCoro::waitFor() collects the result.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <qcoro/qcorotask.h>

#include "support/fake_dialog_host.h"
#include "widgets/shared/qml_dialog_host.h"
#include "widgets/shared/screen_state.h"
#include "widgets/frame/design_system/feedback/confirm_dialog.h"

namespace sonavi {
namespace {

// A screen state written the way every screen's is: it asks through the
// DialogHost, checks it still exists after the await, acts only on true.
class RemoveFolderState : public ScreenState {
 public:
  bool removed = false;

  // The name is taken by value so that it lives in the coroutine's own frame; a reference could
  // dangle once the caller has moved on during the await.
  QCoro::Task<> removeFolder(QString name) {
    QPointer<RemoveFolderState> self(this);
    // Kept in a local so that nothing after the await needs the member function to reach the host.
    // The host must outlive the flow.
    DialogHost* host = dialogHost();
    const std::optional<bool> answer = co_await ConfirmDialog::show(
        *host, QStringLiteral("删除文件夹"), QStringLiteral("确定要删除“%1”吗？").arg(name), QStringLiteral("删除"),
        QStringLiteral("取消"), true);
    // Must come before any member is touched: the state may have been deleted while the dialog was
    // open, and the QPointer is then null.
    if (!self) co_return;
    // An empty optional also compares unequal to true, so a dismissed dialog and a refusal both
    // end here.
    if (answer != true) co_return;
    removed = true;
    host->showSnackBar(QStringLiteral("已删除“%1”").arg(name));
  }
};

TEST(ScreenStatePattern, ActsOnlyWhenTheFakeConfirms) {
  const std::vector<std::pair<std::optional<bool>, bool>> cases = {
      {true, true}, {false, false}, {std::nullopt, false}};
  for (const auto& [answer, removes] : cases) {
    // A new host and state for each case keep the counts at one. The host is declared first and so
    // is destroyed after the state that points to it.
    test::FakeDialogHost host;
    host.confirmAnswers.push_back(answer);
    RemoveFolderState state;
    state.setDialogHost(&host);
    QCoro::waitFor(state.removeFolder(QStringLiteral("听力")));
    ASSERT_EQ(host.confirms.size(), 1u);
    EXPECT_EQ(host.confirms[0].title, "删除文件夹");
    EXPECT_EQ(host.confirms[0].message, "确定要删除“听力”吗？");
    EXPECT_EQ(host.confirms[0].confirmText, "删除");
    EXPECT_EQ(host.confirms[0].cancelText, "取消");
    EXPECT_TRUE(host.confirms[0].isDestructive);
    EXPECT_EQ(state.removed, removes);
    EXPECT_EQ(host.snackBars.size(), removes ? 1u : 0u);
    if (removes) {
      EXPECT_EQ(host.snackBars[0].first, "已删除“听力”");
      EXPECT_EQ(host.snackBars[0].second, std::chrono::milliseconds(4000));
    }
  }
}

TEST(ScreenStatePattern, AStateGoneDuringTheDialogIsNotTouched) {
  test::FakeDialogHost host;
  host.holdAnswers = true;
  auto* state = new RemoveFolderState;
  state->setDialogHost(&host);
  QCoro::Task<> flow = state->removeFolder(QStringLiteral("听力"));
  // Confirms that the flow is really suspended in the dialog; otherwise the deletion below would
  // not test the check after the await.
  ASSERT_EQ(host.heldCount(), 1u);
  delete state;
  host.release(true);
  QCoro::waitFor(std::move(flow));
  EXPECT_TRUE(host.snackBars.empty());
}

TEST(QmlDialogHost, ConfirmAnswersTrueFalseOrAbsent) {
  const std::vector<std::pair<QVariant, std::optional<bool>>> cases = {
      {QVariant(true), true}, {QVariant(false), false}, {QVariant(), std::nullopt}};
  for (const auto& [value, expected] : cases) {
    QmlDialogHost host;
    QSignalSpy requested(&host, &QmlDialogHost::dialogRequested);
    QCoro::Task<std::optional<bool>> task =
        ConfirmDialog::show(host, QStringLiteral("标题"), QStringLiteral("内容"), QStringLiteral("确定"), QString());
    ASSERT_EQ(requested.count(), 1);
    EXPECT_EQ(requested[0][1].toString(), "ConfirmDialog");
    const QVariantMap args = requested[0][2].toMap();
    EXPECT_EQ(args.value("title"), "标题");
    EXPECT_EQ(args.value("cancelText"), "");
    EXPECT_EQ(host.openDialogCount(), 1);
    // The signal carries the id, the dialog's name and its arguments, in that order. The id ties
    // the answer to this one request.
    const int id = requested[0][0].toInt();
    // The late answer that follows is true, so in the false and absent cases it would change the
    // result if it were accepted.
    host.finish(id, value);
    host.finish(id, QVariant(true));  // a second answer is ignored
    EXPECT_EQ(QCoro::waitFor(std::move(task)), expected);
    EXPECT_EQ(host.openDialogCount(), 0);
  }
}

TEST(QmlDialogHost, OpenDialogsAreAnsweredAbsentWhenTheWindowGoes) {
  auto* host = new QmlDialogHost;
  QCoro::Task<std::optional<bool>> confirm = host->confirm(ConfirmRequest{"t", "m", "ok"});
  QCoro::Task<QVariant> choice = host->showDialog(QStringLiteral("SpeedDialog"), {{"speed", 1.0}});
  // Both questions are still open here. The destructor has to complete them, or the waits below
  // would never return.
  delete host;
  EXPECT_EQ(QCoro::waitFor(std::move(confirm)), std::nullopt);
  EXPECT_FALSE(QCoro::waitFor(std::move(choice)).isValid());
}

TEST(QmlDialogHost, SnackBarsCarryTheirDuration) {
  QmlDialogHost host;
  QSignalSpy spy(&host, &QmlDialogHost::snackBarRequested);
  host.showSnackBar(QStringLiteral("已保存"));
  host.showSnackBar(QStringLiteral("上传失败"), std::chrono::seconds(2));
  ASSERT_EQ(spy.count(), 2);
  // No duration was given, so this is the default, in milliseconds; the two seconds of the other
  // call arrive as 2000.
  EXPECT_EQ(spy[0][1].toInt(), 4000);
  EXPECT_EQ(spy[1][0].toString(), "上传失败");
  EXPECT_EQ(spy[1][1].toInt(), 2000);
}

}  // namespace
}  // namespace sonavi
