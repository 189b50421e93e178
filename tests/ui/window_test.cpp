/*
 * Checks the window frame: tab selection, the page stack of each tab, layout widths, dialogs, the
 * snack bar, the objects offered to QML and the reaction to lifecycle changes. Input goes through
 * the fixture's mouse helpers or directly to the scaffold and dialog host, and results are read
 * from item properties. Dialog calls return a task that is already running, so a test first
 * answers the dialog and then collects the result. The pauses between the steps let transitions
 * finish and are part of what makes the checks valid.
 */
#include <gtest/gtest.h>

#include "quick_find.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

#include "models/app_settings.h"
#include "widgets/frame/lirnel_app.h"
#include "platform/secretbox_protection.h"
#include "services/storage/hive_lifecycle_service.h"
#include "services/storage/storage_service.h"
#include "startup/migrations.h"
#include "support/temp_dir.h"
#include "widgets/shared/app_lifecycle.h"
#include "widgets/shared/qml_dialog_host.h"
#include "widgets/shared/screen_state.h"
#include "widgets/frame/desktop_scaffold.h"
#include "widgets/frame/design_system/feedback/confirm_dialog.h"

#include "window_fixture.h"

namespace sonavi {
namespace {


TEST_F(WindowTest, ShowsTheFrameWithTheLibrarySelected) {
  EXPECT_EQ(_window->title(), "Sonavi");
  EXPECT_EQ(require("sideNavBar")->width(), 200);
  EXPECT_EQ(require("contentArea")->property("color").value<QColor>(), QColor("#F7F7F7"));
  EXPECT_TRUE(require("navItem0")->property("isSelected").toBool());
  // The remaining four tabs, so that exactly one is selected.
  for (int i = 1; i < 5; ++i) EXPECT_FALSE(require(QString("navItem%1").arg(i))->property("isSelected").toBool());
  EXPECT_EQ(navigatorDepth(), 1);
  EXPECT_EQ(shownTitle(), "资料库");
  EXPECT_EQ(require("appIcon")->width(), 160);
  EXPECT_EQ(require("websiteLink")->property("color").value<QColor>(), QColor("#58CC02"));
  EXPECT_EQ(require("supportEmailLink")->property("color").value<QColor>(), QColor("#777777"));
  EXPECT_EQ(require("sideNavCaption")->property("color").value<QColor>(), QColor("#AFAFAF"));
}

TEST_F(WindowTest, EveryTabShowsItsPageWhenClicked) {
  const QStringList names = {"library", "review", "stats", "sync", "settings"};
  const QStringList labels = {"资料库", "复习", "统计", "同步", "设置"};
  // The library is selected at the start, so going from the last tab down makes each click a real
  // switch, the one on the library included.
  for (int i = 4; i >= 0; --i) {
    click(require(QString("navItem%1").arg(i)));
    settle();
    EXPECT_EQ(_shell->scaffold()->currentIndex(), i);
    EXPECT_TRUE(require(QString("navItem%1").arg(i))->property("isSelected").toBool());
    // A screen's title starts with its tab's name ("统计 · 全部").
    EXPECT_TRUE(shownTitle().startsWith(labels[i])) << shownTitle().toStdString();
    // The background is searched below its own tab, as each tab has an item of that name.
    EXPECT_EQ(require(QString("navItem%1").arg(i))->findChild<QQuickItem*>("navItemBackground")->property("color").value<QColor>(),
              QColor("#EEFFCE"));
    screenshot(QStringLiteral("tab_%1_%2").arg(i).arg(names[i]));
  }
}

// Shows the two ways to open a page. A sub page stays in its tab's stack when another tab is
// shown, while a route is dropped. The library's depth goes 1, 2 with the sub page, 3 with the
// route, 2 after switching away and back, and 1 after going back.
TEST_F(WindowTest, ATabKeepsItsStackAcrossSwitchesAndRefusesBackOnItsRoot) {
  _shell->scaffold()->pushSubPage(PageSpec{"PlaceholderPage", {{"title", "文件夹：晨读"}}});
  settle();
  EXPECT_EQ(navigatorDepth(), 2);
  EXPECT_EQ(shownTitle(), "文件夹：晨读");

  click(require("navItem2"));
  settle();
  EXPECT_EQ(navigatorDepth(), 1);
  EXPECT_TRUE(shownTitle().startsWith("统计"));

  click(require("navItem0"));
  settle();
  EXPECT_EQ(navigatorDepth(), 2);
  EXPECT_EQ(shownTitle(), "文件夹：晨读");

  _shell->scaffold()->pushRoute("PlaceholderPage", {{"title", "播放器"}});
  settle();
  EXPECT_EQ(navigatorDepth(), 3);
  click(require("navItem1"));
  click(require("navItem0"));
  settle();
  EXPECT_EQ(navigatorDepth(), 2);  // the route went with the hidden navigator

  // Returns whether a page was removed. On the root it answers false and leaves the stack as it
  // is.
  EXPECT_TRUE(_shell->scaffold()->maybePop());
  settle();
  EXPECT_EQ(navigatorDepth(), 1);
  EXPECT_FALSE(_shell->scaffold()->maybePop());
  settle();
  EXPECT_EQ(navigatorDepth(), 1);
  EXPECT_EQ(shownTitle(), "资料库");
}

TEST_F(WindowTest, PageContentIs700WideAndCentredOrFillsANarrowerArea) {
  struct Case {
    int windowWidth;
    qreal contentArea, columnWidth, columnX;
  };
  // The side bar takes 200, so 1200 leaves 1000 and the column sits at (1000 - 700) / 2 = 150. A
  // window of 800 leaves 600, less than the column's limit, so it fills the area from 0.
  for (const Case& c : {Case{1200, 1000, 700, 150}, Case{800, 600, 600, 0}}) {
    resize(c.windowWidth, 800);
    settle(100);
    EXPECT_EQ(require("contentArea")->width(), c.contentArea);
    QQuickItem* column = require("pageContentColumn");
    EXPECT_EQ(column->width(), c.columnWidth) << c.windowWidth;
    EXPECT_EQ(column->x(), c.columnX) << c.windowWidth;
    screenshot(QStringLiteral("content_width_%1").arg(c.contentArea));
  }
}

// The pointer rests first on an unselected tab and then on the selected one, which must keep its
// selection colour although it is hovered.
TEST_F(WindowTest, HoverTintsOnlyTabsThatAreNotSelected) {
  auto background = [&](int i) {
    return require(QString("navItem%1").arg(i))->findChild<QQuickItem*>("navItemBackground")->property("color").value<QColor>();
  };
  hover(require("navItem1"));
  EXPECT_TRUE(require("navItem1")->property("isHovered").toBool());
  EXPECT_EQ(background(1), QColor("#F0F0F0"));
  screenshot("tab_hover");
  hover(require("navItem0"));
  EXPECT_FALSE(require("navItem1")->property("isHovered").toBool());
  // Only the alpha is compared, since the colour channels of a fully transparent background cannot
  // be seen.
  EXPECT_EQ(background(1).alpha(), 0);
  EXPECT_EQ(background(0), QColor("#EEFFCE"));
}

// The three ways out give three different answers: confirm is true, cancel is false, and the
// backdrop is an absent value. A caller that treats the last two alike has to do so itself.
TEST_F(WindowTest, ConfirmDialogAnswersByItsButtonsAndBackdrop) {
  QmlDialogHost& host = *_shell->dialogHost();
  {
    // The dialog opens as soon as show() is called, before anyone waits for the task. Waiting
    // first would leave nobody to click the button.
    auto task = ConfirmDialog::show(host, "删除文件夹", "文件夹中的音频和句子也会被删除。", "删除", "取消", true);
    settle();
    ASSERT_NE(item("confirmDialogConfirm"), nullptr);
    EXPECT_TRUE(require("confirmDialogCancel")->isVisible());
    EXPECT_EQ(require("confirmDialogTitle")->property("text").toString(), "删除文件夹");
    screenshot("confirm_dialog");
    click(require("confirmDialogConfirm"));
    settle(300);
    EXPECT_EQ(QCoro::waitFor(std::move(task)), std::optional<bool>(true));
  }
  {
    auto task = ConfirmDialog::show(host, "退出登录", "确定要退出登录吗？", "退出");
    settle();
    click(require("confirmDialogCancel"));
    settle(300);
    EXPECT_EQ(QCoro::waitFor(std::move(task)), std::optional<bool>(false));
  }
  {
    auto task = ConfirmDialog::show(host, "提示", "已同步完成。", "知道了", "");
    settle();
    EXPECT_FALSE(require("confirmDialogCancel")->isVisible());
    screenshot("confirm_dialog_single_button");
    // The point lies over the side bar, well away from a dialog in the middle, so the backdrop has
    // to cover the whole window. It is clicked by position, without an item to look up.
    QTest::mouseClick(_window, Qt::LeftButton, {}, QPoint(30, 30));  // the backdrop
    settle(300);
    EXPECT_EQ(QCoro::waitFor(std::move(task)), std::nullopt);
  }
  // Each of the three dialogs has been taken off the host again, however it was closed.
  EXPECT_EQ(host.openDialogCount(), 0);
  EXPECT_EQ(item("confirmDialogConfirm"), nullptr);
}

// The type does not exist, so there is no dialog that could ever answer. The task must still
// finish, with an invalid value, and nothing may stay counted as open.
TEST_F(WindowTest, AScreensOwnDialogThatCannotBeBuiltAnswersAbsent) {
  auto task = _shell->dialogHost()->showDialog(QStringLiteral("NoSuchDialog"), {{"speed", 1.5}});
  settle(100);
  EXPECT_FALSE(QCoro::waitFor(std::move(task)).isValid());
  EXPECT_EQ(_shell->dialogHost()->openDialogCount(), 0);
}

// A screen state declared in QML finds the window's dialog host and scaffold.
class ProbeState : public ScreenState {
  Q_OBJECT
};

TEST_F(WindowTest, ScreenStatesFindTheWindowsHostAndScaffold) {
  // Registered before the component is compiled, since the import in its source is resolved then.
  qmlRegisterType<ProbeState>("SonaviTest", 1, 0, "ProbeState");
  QQmlComponent component(_engine.get());
  component.setData("import QtQuick\nimport SonaviTest\nItem { property var state: ProbeState {} }", QUrl());
  // Created in the engine's root context, where the shell's objects are visible. The local owner
  // deletes the view at the end of the test body, before TearDown() deletes the engine.
  std::unique_ptr<QObject> view(component.create(_engine->rootContext()));
  ASSERT_NE(view, nullptr) << component.errorString().toStdString();
  auto* state = qobject_cast<ProbeState*>(view->property("state").value<QObject*>());
  ASSERT_NE(state, nullptr);
  // The shell returns the concrete host type and the state the interface, so the cast brings both
  // pointers to the same type before the comparison.
  EXPECT_EQ(state->dialogHost(), static_cast<DialogHost*>(_shell->dialogHost()));
  EXPECT_EQ(state->scaffold(), _shell->scaffold());
}

// Looks twice around a duration of 400 ms: after 200 ms the bar must be up, after 800 ms it must
// be gone.
TEST_F(WindowTest, SnackBarShowsAtTheBottomForItsDuration) {
  _shell->dialogHost()->showSnackBar(QStringLiteral("已添加到复习"), std::chrono::milliseconds(400));
  settle(200);
  QQuickItem* bar = require("snackBar");
  EXPECT_TRUE(bar->property("shown").toBool());
  EXPECT_EQ(require("snackBarText")->property("text").toString(), "已添加到复习");
  // The bar's upper edge lies in the lower half of the window.
  EXPECT_GT(bar->mapToScene(QPointF(0, 0)).y(), _window->height() / 2);
  screenshot("snack_bar");
  settle(600);
  // The item itself stays in the scene after the time is up, so the state is read from its
  // property.
  EXPECT_FALSE(bar->property("shown").toBool());
}

// The holders, their class names and their context names are matched by index, so a new one has to
// be entered at the same place in each list.
TEST_F(WindowTest, StateHoldersAndShellObjectsAreContextObjectsInOrder) {
  const QStringList expected = {"FolderProvider", "AudioProvider",  "SentenceProvider", "WordProvider",
                                "ReviewProvider", "StatsProvider", "BalanceProvider",  "PaymentProvider"};
  const QList<QObject*> providers = _shell->providers();
  ASSERT_EQ(providers.size(), 8);
  for (int i = 0; i < 8; ++i) {
    // The meta object gives the class name with its namespace.
    EXPECT_EQ(QString::fromLatin1(providers[i]->metaObject()->className()), "sonavi::" + expected[i]);
    EXPECT_EQ(_engine->rootContext()->contextProperty(LirnelApp::providerNames()[i]).value<QObject*>(), providers[i]);
  }
  EXPECT_EQ(_engine->rootContext()->contextProperty("desktopScaffold").value<QObject*>(), _shell->scaffold());
  EXPECT_EQ(_engine->rootContext()->contextProperty("dialogHost").value<QObject*>(), _shell->dialogHost());
}

// Hiding leaves the store open, as the application may return; detaching closes it, and a closed
// box is then found as null. TearDown() closes the store once more after this, so closing has to
// work on boxes already closed.
TEST_F(WindowTest, DetachingTheApplicationClosesTheBoxes) {
  _lifecycle->report(AppLifecycle::Hidden);
  EXPECT_NE(HiveLifecycleService::instance().store().box("folders"), nullptr);
  _lifecycle->report(AppLifecycle::Detached);
  EXPECT_EQ(HiveLifecycleService::instance().store().box("folders"), nullptr);
}

}  // namespace
}  // namespace sonavi

#include "window_test.moc"
