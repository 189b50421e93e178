/*
 * Clicks and types through the settings tab, the login page, the about dialog, the devices page
 * and the points page, then checks titles, visibility and texts of named items. Every test enters
 * by openSettings(); those that need an account call logIn() first, while the login test goes
 * through the page itself with the code the service issued. Steps that depend on an answer from
 * the service are polled for up to 20 seconds, and settle() follows page changes before anything
 * is read or captured.
 */
#include <QEventLoop>
#include <QTimer>
#include <memory>

#include "service_process.h"
#include "services/cloud/api_client.h"
#include "services/cloud/auth_service.h"
#include "services/cloud/service_url.h"
#include "service_window_fixture.h"

namespace sonavi {
namespace {

namespace svc = service::test;

// The settings tab and the account pages in the real window, against a
// fresh reference service on loopback.
class AccountViewTest : public ServiceWindowTest {
 protected:
  void SetUp() override {
    ServiceWindowTest::SetUp();
    resize(1200, 800);
  }
  // The title check returns from this helper alone when it fails: the test is marked failed, but
  // its body carries on.
  void openSettings() {
    click(require("navItem4"));
    settle();
    ASSERT_EQ(shownTitle(), "设置");
  }
  // A missing item counts as not shown, so EXPECT_FALSE(shown(...)) passes for a hidden item and
  // for a name that does not exist. isVisible() also takes hidden parents into account, but not
  // whether the item is scrolled out of view.
  bool shown(const QString& name) {
    QQuickItem* found = item(name);
    return found && found->isVisible();
  }
  // The click gives the field focus, and the keys then go to the window. Nothing is cleared first,
  // so a second call adds to the text already there. Characters outside Latin-1 would be lost in
  // the conversion.
  void typeInto(const QString& field, const QString& text) {
    QQuickItem* f = require(field);
    click(f);
    for (const char c : text.toLatin1()) QTest::keyClick(_window, c);
    QTest::qWait(50);
  }
};

TEST_F(AccountViewTest, LoggedOutSettingsOfferTheLogin) {
  openSettings();
  EXPECT_TRUE(shown("settingsLoggedOutCard"));
  EXPECT_FALSE(shown("settingsAccountCard"));
  EXPECT_FALSE(shown("settingsStatsCard"));
  EXPECT_EQ(require("settingsMinDurationText")->property("text").toString(), "3 秒");
  screenshot("settings_logged_out");
}

TEST_F(AccountViewTest, TheLoginPageRefusesABadAddressThenLogsIn) {
  openSettings();
  click(require("settingsLoginButton"));
  settle();
  ASSERT_EQ(shownTitle(), "登录");
  screenshot("login_empty");

  typeInto("loginEmailField", "learner@example");
  click(require("loginSendCodeButton"));
  EXPECT_TRUE(shown("loginErrorBox"));
  EXPECT_EQ(require("loginErrorText")->property("text").toString(), "请输入有效的邮箱地址");
  screenshot("login_error");

  typeInto("loginEmailField", ".com");
  click(require("loginSendCodeButton"));
  const QString code = QString::fromStdString(_service->waitForCode("learner@example.com"));
  settle();
  EXPECT_FALSE(shown("loginErrorBox"));
  // Compares the last character alone, so the check holds whatever number stands before it.
  EXPECT_EQ(require("loginSendCodeText")->property("text").toString().right(1), "s");
  screenshot("login_code_sent");
  // Close the notice, then type the code and press Enter.
  QTest::keyClick(_window, Qt::Key_Escape);
  settle();
  typeInto("loginCodeField", code);
  QTest::keyClick(_window, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return AuthService::instance().isLoggedIn() && shownTitle() == "设置"; }, 20000));
  settle();
  EXPECT_TRUE(shown("settingsAccountCard"));
  EXPECT_TRUE(shown("settingsPointsCard"));
  screenshot("settings_after_login");
}

TEST_F(AccountViewTest, LoggedInSettingsShowTheAccountAndTheAboutDialog) {
  logIn("learner@example.com");
  openSettings();
  EXPECT_TRUE(shown("settingsAccountCard"));
  EXPECT_TRUE(shown("settingsStatsCard"));
  EXPECT_FALSE(shown("settingsLoggedOutCard"));
  settle(1000);
  screenshot("settings_logged_in");

  // The about entry is the last one, below the fold.
  QQuickItem* list = require("settingsList");
  // Scrolls to the very end: content 1400 high in a list 700 high gives a contentY of 700. The
  // card must lie inside the window, because the click is sent to a position and not to the item.
  list->setProperty("contentY", list->property("contentHeight").toReal() - list->height());
  settle();
  screenshot("settings_logged_in_bottom");
  click(require("settingsAboutCard"));
  settle();
  ASSERT_NE(item("aboutVersion"), nullptr);
  EXPECT_EQ(item("aboutVersion")->property("text").toString(), QStringLiteral("版本 " SONAVI_VERSION));
  EXPECT_EQ(require("aboutWebsite")->property("value").toString(), SONAVI_WEBSITE);
  screenshot("settings_about");
}

TEST_F(AccountViewTest, TheDevicesPageMarksTheCurrentDevice) {
  // Puts a second device on the account before the window logs in; the list then has a device
  // other than the current one to revoke.
  svc::loginAs(*_service, "learner@example.com", "laptop (Windows)");
  logIn("learner@example.com");
  openSettings();
  click(require("settingsDevicesCard"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown("devicesList"); }, 20000));
  settle();
  EXPECT_TRUE(shown("revokeButton_0"));
  EXPECT_FALSE(shown("revokeButton_1"));
  screenshot("devices_list");

  click(require("revokeButton_0"));
  settle();
  screenshot("devices_revoke_confirm");
}

TEST_F(AccountViewTest, ThePointsPageShowsTheHistory) {
  logIn("learner@example.com");
  svc::ApiSession api(*_service, StorageService::instance().getSettings()->token.value_or("").toStdString());
  // Grants 10 + 20 + 30 + 40 = 100 points, so the expected balance of 200 includes 100 the account
  // had already. Rows count from 0, which makes pointsRow4 the fifth entry: these four and one
  // older.
  for (int i = 1; i <= 4; ++i) api.post("/__test/grant", {{"points", i * 10}, {"note", "充值 " + std::to_string(i)}});
  openSettings();
  click(require("settingsPointsCard"));
  settle();
  ASSERT_EQ(shownTitle(), "点数账户");
  click(require("pointsRefreshButton"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown("pointsRow4"); }, 20000));
  settle();
  EXPECT_EQ(require("pointsBalance")->property("text").toString(), "200");
  screenshot("points_history");

  click(require("pointsTypeFilter"));
  settle();
  screenshot("points_type_sheet");
}

}  // namespace
}  // namespace sonavi
