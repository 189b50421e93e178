/*
 * Tests the navigation state without a window: each tab has its own page stack, and routes lie on
 * top of the shown tab, held apart from the stacks. Going back closes a route first, then pops a
 * page, and is refused on a root page. Switching to another tab drops routes but keeps the stacks.
 * Page names become resource URLs, with a placeholder for an unknown name, and the last test
 * covers the side bar's links through a replaced URL opener.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "support/page_name_guard.h"
#include "widgets/frame/desktop_scaffold.h"
#include "widgets/frame/side_nav_bar.h"

namespace sonavi {
namespace {

QStringList components(const QList<PageSpec>& stack) {
  QStringList names;
  for (const PageSpec& page : stack) names << page.component;
  return names;
}

TEST(DesktopScaffoldState, StartsOnTheLibraryWithOneRootPagePerTab) {
  DesktopScaffoldState scaffold;
  EXPECT_EQ(scaffold.currentIndex(), 0);
  const QStringList roots = {"AudioLibraryTab", "ReviewPage", "StatsPage", "SyncPage", "SettingsPage"};
  const QStringList labels = {"资料库", "复习", "统计", "同步", "设置"};
  // Order is part of the check; a new tab needs an entry in both lists, or the index runs past
  // their end.
  for (int i = 0; i < DesktopScaffoldState::kTabCount; ++i) {
    EXPECT_EQ(components(scaffold.stackOf(i)), QStringList{roots[i]}) << i;
    EXPECT_EQ(DesktopScaffoldState::navItem(i).label, labels[i]);
  }
}

TEST(DesktopScaffoldState, OnlyPendingScreensMayShowAPlaceholderAndUnknownNamesAreLogged) {
  EXPECT_EQ(DesktopScaffoldState::pageUrl("FileListPage").toString(), "qrc:/Sonavi/FileListPage.qml");
  EXPECT_EQ(DesktopScaffoldState::pageUrl("AudioLibraryTab").toString(), "qrc:/Sonavi/AudioLibraryTab.qml");
  EXPECT_EQ(DesktopScaffoldState::pageUrl("StatsPage").toString(), "qrc:/Sonavi/StatsPage.qml");
  {
    // Collects unknown-page log lines while it is in scope. The check for no lines has to come
    // before the misspelt name, which adds exactly one.
    test::PageNameGuard::ExpectUnknownPage expect;
    // A tab's root page shows its view or, while not built yet, the placeholder, never logged.
    for (const TabSpec& tab : DesktopScaffoldState::tabs()) {
      const QString url = DesktopScaffoldState::pageUrl(tab.rootPage).toString();
      EXPECT_TRUE(url == "qrc:/Sonavi/" + tab.rootPage + ".qml" || url == DesktopScaffoldState::placeholderUrl().toString())
          << url.toStdString();
    }
    EXPECT_TRUE(expect.lines().isEmpty());
    EXPECT_EQ(DesktopScaffoldState::pageUrl("FileListPag"), DesktopScaffoldState::placeholderUrl());
    ASSERT_EQ(expect.lines().size(), 1);
    EXPECT_TRUE(expect.lines().first().contains("FileListPag"));
  }
}

TEST(DesktopScaffoldState, SubPagesStayOnTheirTabAcrossSwitches) {
  DesktopScaffoldState scaffold;
  scaffold.pushSubPage(PageSpec{"FileListPage", {{"folderId", "f1"}}});
  scaffold.switchToTab(2);
  // Tab 2 shows only its root; the page pushed on tab 0 waits in that tab's stack.
  EXPECT_EQ(scaffold.depth(), 1);
  scaffold._onTabSelected(0);
  ASSERT_EQ(scaffold.depth(), 2);
  EXPECT_EQ(scaffold.stackOf(0).last().component, "FileListPage");
  EXPECT_EQ(scaffold.stackOf(0).last().properties.value("folderId"), "f1");
  EXPECT_EQ(scaffold.depthOf(2), 1);
}

TEST(DesktopScaffoldState, BackIsRefusedOnARootPageAndPopsOtherwise) {
  DesktopScaffoldState scaffold;
  QSignalSpy popped(&scaffold, &DesktopScaffoldState::topPopped);
  EXPECT_FALSE(scaffold.maybePop());
  EXPECT_EQ(popped.count(), 0);
  scaffold.pushSubPage("FileListPage");
  scaffold.pushSubPage("PlaceholderPage");
  EXPECT_TRUE(scaffold.maybePop());
  EXPECT_TRUE(scaffold.maybePop());
  EXPECT_FALSE(scaffold.maybePop());
  // Three pages, a root and two pushed ones, allow two pops; the refused calls before and after
  // emit no signal.
  EXPECT_EQ(popped.count(), 2);
  EXPECT_EQ(scaffold.depth(), 1);
}

TEST(DesktopScaffoldState, RoutesCloseFirstAndVanishWithTheirTab) {
  DesktopScaffoldState scaffold;
  scaffold.pushSubPage("FileListPage");
  scaffold.pushRoute("PlayerPage");
  EXPECT_EQ(scaffold.routeCount(), 1);
  EXPECT_EQ(scaffold.depth(), 2);  // a route never enters the stack
  EXPECT_TRUE(scaffold.maybePop());
  EXPECT_EQ(scaffold.routeCount(), 0);
  EXPECT_EQ(scaffold.depth(), 2);

  scaffold.pushRoute("PlayerPage");
  scaffold.switchToTab(1);
  // Coming back does not restore the route, while the stack of two pages is unchanged.
  scaffold.switchToTab(0);
  EXPECT_EQ(scaffold.routeCount(), 0);
  EXPECT_EQ(scaffold.depth(), 2);
}

TEST(DesktopScaffoldState, SwitchingRebuildsOnlyOnAChangeAndIgnoresBadIndexes) {
  DesktopScaffoldState scaffold;
  QSignalSpy rebuilt(&scaffold, &DesktopScaffoldState::rebuildRequested);
  scaffold.pushRoute("PlayerPage");
  scaffold.switchToTab(0);  // the shown tab: nothing changes, the route stays
  EXPECT_EQ(rebuilt.count(), 0);
  EXPECT_EQ(scaffold.routeCount(), 1);
  // -1 lies below the first tab and 5 is one past the last. The single rebuild counted below
  // belongs to the switch to 3, so these three must emit none.
  for (int bad : {-1, 5, 99}) scaffold.switchToTab(bad);
  EXPECT_EQ(scaffold.currentIndex(), 0);
  scaffold.switchToTab(3);
  EXPECT_EQ(scaffold.currentIndex(), 3);
  EXPECT_EQ(rebuilt.count(), 1);
}

TEST(DesktopScaffoldState, PagesNotBuiltYetShowAPlaceholderTitledWithTheTab) {
  DesktopScaffoldState scaffold;
  scaffold.switchToTab(4);
  const QVariantList pages = scaffold.currentPages();
  ASSERT_EQ(pages.size(), 1);
  const QVariantMap page = pages.first().toMap();
  // Either result passes: a placeholder has to carry the tab's label as its title, a built page
  // has to be the settings page.
  if (page.value("url").toString() == "qrc:/Sonavi/PlaceholderPage.qml") {
    EXPECT_EQ(page.value("properties").toMap().value("title"), "设置");
  } else {
    EXPECT_EQ(page.value("url").toString(), "qrc:/Sonavi/SettingsPage.qml");
  }
  EXPECT_EQ(DesktopScaffoldState::pageUrl("HomePage").toString(), "qrc:/Sonavi/HomePage.qml");
}

TEST(SideNavBarState, OpensTheWebsiteAndAMailToTheSupportAddress) {
  std::vector<QUrl> opened;
  // The opener is static and holds a reference to the local list. It is reset before the first
  // assertion, because ASSERT_EQ leaves the function on failure and a later call would then write
  // to a list that no longer exists.
  SideNavBarState::setUrlOpener([&](const QUrl& url) {
    opened.push_back(url);
    return true;
  });
  SideNavBarState bar;
  bar.openWebsite();
  bar.openSupportMail();
  bar._launchUrl("not a url at all");  // no scheme: nothing opens
  bar._launchUrl("");
  SideNavBarState::setUrlOpener({});
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], QUrl(QStringLiteral(SONAVI_WEBSITE)));
  EXPECT_EQ(opened[1].scheme(), "mailto");
  EXPECT_EQ(opened[1].path(), QStringLiteral(SONAVI_SUPPORT_EMAIL));
  EXPECT_FALSE(SideNavBarState::websiteText().startsWith("http"));
  EXPECT_FALSE(SideNavBarState::caption().isEmpty());
}

}  // namespace
}  // namespace sonavi
