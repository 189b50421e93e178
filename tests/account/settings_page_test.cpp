/*
 * Runs the settings page's state object against stored settings, the account service and a
 * scaffold with tabs. Values the user changes are checked by reopening the storage, account
 * changes by logging in and out beside the open page, and navigation by reading the scaffold's
 * stacks. Dialogs never appear: the host records each one and hands back the answers a test has
 * queued. The balance arrives after the page opens, so tests wait for it before reading its text.
 */
#include <QSignalSpy>
#include <memory>

#include "account_fixture.h"
#include "screens/account/settings_page.h"
#include "services/storage/storage_service.h"
#include "widgets/frame/desktop_scaffold.h"

namespace sonavi::test {
namespace {

// Index of the settings tab in the scaffold; the statistics and sync entries lead to tabs 2 and 3.
constexpr int kSettingsTab = 4;

class SettingsPageTest : public AccountTest {
 protected:
  // Selects the settings tab as well, so that pages opened from here are found on that tab's
  // stack. Calling it again destroys the page returned before.
  SettingsPageState& open() {
    _page = std::make_unique<SettingsPageState>();
    _page->setDialogHost(&_host);
    _scaffold.switchToTab(kSettingsTab);
    _page->setScaffold(&_scaffold);
    return *_page;
  }
  // The page goes before the base fixture takes down the services and storage it works with.
  void TearDown() override {
    _page.reset();
    AccountTest::TearDown();
  }

  DesktopScaffoldState _scaffold;
  std::unique_ptr<SettingsPageState> _page;
};

TEST_F(SettingsPageTest, AFreshInstallationShowsTheDefaultsLoggedOut) {
  SettingsPageState& page = open();
  EXPECT_FALSE(page.isLoggedIn());
  EXPECT_EQ(page.minSentenceDurationText(), "3 秒");
  EXPECT_TRUE(page.skipNonConversation());
  // Adjacent literals are joined when compiling, so SONAVI_VERSION has to be defined as a quoted
  // string.
  EXPECT_EQ(page.versionText(), QStringLiteral("版本 " SONAVI_VERSION));
  // Empty rather than a zero, since no balance is known without a login.
  EXPECT_EQ(page.balanceText(), "");
}

TEST_F(SettingsPageTest, PlaybackSettingsAreStoredAtOnce) {
  SettingsPageState& page = open();
  page.setMinSentenceDuration(10);
  page.setSkipNonConversation(false);
  EXPECT_EQ(page.minSentenceDurationText(), "10 秒");
  // With the page gone and the storage reopened, the values below can only come from what the
  // setters saved; there is no separate save step.
  _page.reset();
  reopen();
  auto settings = storage().getSettings();
  EXPECT_DOUBLE_EQ(settings->minSentenceDuration, 10.0);
  EXPECT_FALSE(settings->skipNonConversation);
  EXPECT_EQ(open().minSentenceDurationText(), "10 秒");
}

TEST_F(SettingsPageTest, AStoredFractionShowsItsWholeSeconds) {
  auto settings = storage().getSettings();
  // The fraction is cut off, not rounded: 4.7 shows as 4, where rounding would give 5.
  settings->minSentenceDuration = 4.7;
  storage().saveSettings(settings);
  EXPECT_EQ(open().minSentenceDurationText(), "4 秒");
}

TEST_F(SettingsPageTest, LoggedInShowsTheAddressRegistrationAndBalance) {
  logIn("learner@example.com");
  SettingsPageState& page = open();
  EXPECT_TRUE(page.isLoggedIn());
  EXPECT_EQ(page.accountTitle(), "learner@example.com");
  ASSERT_TRUE(AuthService::instance().createdAt().has_value());
  EXPECT_EQ(page.accountSubtitle(), SettingsPageState::registeredText(*AuthService::instance().createdAt()));
  // The balance is an optional that stays empty until the service answers, which tells "not yet
  // known" from a balance of 0.
  ASSERT_TRUE(spinUntil([&] { return page.balance().has_value(); }));
  EXPECT_EQ(page.balanceText(), "余额：100");
}

TEST_F(SettingsPageTest, ALoginWithoutStoredAddressReadsLoggedIn) {
  logIn("learner@example.com");
  auto settings = storage().getSettings();
  // Only the address and the date are removed. The token stays, and the token alone makes the page
  // count as logged in.
  settings->userEmail.reset();
  settings->userCreatedAt.reset();
  storage().saveSettings(settings);
  SettingsPageState& page = open();
  EXPECT_EQ(page.accountTitle(), "已登录");
  EXPECT_EQ(page.accountSubtitle(), "");
}

// One time is the last minute of a day, the other the first. If the UTC day were shown by mistake,
// zones behind UTC would turn 7 March into the 8th, and zones ahead of it would turn 30 November
// into the 29th.
TEST(SettingsRegisteredText, IsTheLocalDayWithTwoDigitFields) {
  EXPECT_EQ(SettingsPageState::registeredText(DateTime::local(2024, 3, 7, 23, 59).toUtc()), "2024-03-07 注册");
  EXPECT_EQ(SettingsPageState::registeredText(DateTime::local(2025, 11, 30, 0, 0).toUtc()), "2025-11-30 注册");
}

TEST_F(SettingsPageTest, ConfirmedLogoutEndsTheLoginAndForgetsTheBalance) {
  logIn("learner@example.com");
  SettingsPageState& page = open();
  ASSERT_TRUE(spinUntil([&] { return page.balance().has_value(); }));
  // Two answers, because the flow asks first and then reports the result in a second dialog.
  _host.confirmAnswers = {true, true};
  run(page.confirmLogoutFlow());

  ASSERT_EQ(_host.confirms.size(), 2u);
  EXPECT_EQ(_host.confirms[0].title, "退出登录");
  EXPECT_EQ(_host.confirms[0].message, "确定要退出登录吗？退出后本地数据将保留，但需要重新登录才能同步。");
  EXPECT_EQ(_host.confirms[0].confirmText, "退出");
  EXPECT_EQ(_host.confirms[0].cancelText, "取消");
  EXPECT_TRUE(_host.confirms[0].isDestructive);
  EXPECT_EQ(_host.confirms[1].title, "退出登录");
  EXPECT_EQ(_host.confirms[1].message, "已退出登录");
  EXPECT_EQ(_host.confirms[1].confirmText, "确定");
  // An empty cancel text marks a notice with a single button, as opposed to the question before
  // it.
  EXPECT_EQ(_host.confirms[1].cancelText, "");
  EXPECT_FALSE(page.isLoggedIn());
  EXPECT_EQ(page.balanceText(), "");
  // The token is gone from the stored settings too, so a restart would not bring the login back.
  EXPECT_FALSE(storage().getSettings()->token.has_value());
}

TEST_F(SettingsPageTest, CancelledOrDismissedLogoutKeepsTheLogin) {
  logIn("learner@example.com");
  // The empty optional stands for a dialog closed without a choice, which must count as a no.
  for (const std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
    // The host outlives both rounds, so its record is emptied to let the count of one apply to
    // this round alone.
    _host.confirms.clear();
    _host.confirmAnswers = {answer};
    SettingsPageState& page = open();
    run(page.confirmLogoutFlow());
    EXPECT_EQ(_host.confirms.size(), 1u);
    EXPECT_TRUE(page.isLoggedIn());
  }
}

TEST_F(SettingsPageTest, TheAccountDialogShowsTheProfile) {
  logIn("Learner@Example.com");
  SettingsPageState& page = open();
  run(page.accountManagementFlow());
  ASSERT_EQ(_host.dialogs.size(), 1u);
  EXPECT_EQ(_host.dialogs[0].dialog, "AccountInfoDialog");
  // The service keeps the address in lower case; the dialog shows what it answers.
  EXPECT_EQ(_host.dialogs[0].arguments.value("email").toString(), "learner@example.com");
  EXPECT_EQ(_host.dialogs[0].arguments.value("registered").toString(),
            SettingsPageState::registeredText(*AuthService::instance().createdAt()));
}

TEST_F(SettingsPageTest, AnUnreadableProfileShowsTheErrorText) {
  logIn("learner@example.com");
  SettingsPageState& page = open();
  // Stopped only after the login, so the page is logged in and it is the profile request that
  // fails.
  stopService();
  run(page.accountManagementFlow());
  EXPECT_TRUE(_host.dialogs.empty());
  ASSERT_EQ(_host.confirms.size(), 1u);
  EXPECT_EQ(_host.confirms[0].title, "登录失败");
  EXPECT_TRUE(_host.confirms[0].message.startsWith("获取用户信息失败: ")) << _host.confirms[0].message.toStdString();
  // Being longer than the prefix means some reason follows it. The reason's wording is left open,
  // as it depends on how the connection failed.
  EXPECT_GT(_host.confirms[0].message.size(), QStringLiteral("获取用户信息失败: ").size());
  EXPECT_EQ(_host.confirms[0].cancelText, "");
}

TEST_F(SettingsPageTest, TheAboutDialogCarriesTheBuildSettings) {
  SettingsPageState& page = open();
  run(page.aboutDialogFlow());
  ASSERT_EQ(_host.dialogs.size(), 1u);
  // Refers into the host's record, so no further dialog may be opened while it is in use.
  const QVariantMap& args = _host.dialogs[0].arguments;
  EXPECT_EQ(_host.dialogs[0].dialog, "AboutDialog");
  EXPECT_EQ(args.value("name").toString(), "Sonavi");
  EXPECT_EQ(args.value("version").toString(), QStringLiteral("版本 " SONAVI_VERSION));
  EXPECT_EQ(args.value("website").toString(), SONAVI_WEBSITE);
  EXPECT_EQ(args.value("email").toString(), SONAVI_SUPPORT_EMAIL);
  EXPECT_TRUE(args.value("description").toString().startsWith("Sonavi是一款英语听力逐句精听训练工具"));
}

TEST_F(SettingsPageTest, EntriesOpenTheirPagesAndTabs) {
  logIn("learner@example.com");
  SettingsPageState& page = open();
  page.openDeviceManagement();
  EXPECT_EQ(_scaffold.stackOf(kSettingsTab).last().component, "DeviceManagementPage");
  // Closes the page just opened, so the next check of the top entry cannot be met by an old one.
  _scaffold.maybePop();
  page.openPointsAccount();
  EXPECT_EQ(_scaffold.stackOf(kSettingsTab).last().component, "PointsAccountPage");
  _scaffold.maybePop();
  page.openStats();
  EXPECT_EQ(_scaffold.currentIndex(), 2);
  // The statistics entry switched the scaffold to another tab; going back lets the sync entry
  // start from the settings tab.
  _scaffold.switchToTab(kSettingsTab);
  page.openSync();
  EXPECT_EQ(_scaffold.currentIndex(), 3);
}

TEST_F(SettingsPageTest, ALoginThatEndsAfterItsPageClosedStillShows) {
  SettingsPageState& page = open();
  ASSERT_FALSE(page.isLoggedIn());
  // Listens before the login, because the page has to announce the change by itself: nothing calls
  // it here.
  QSignalSpy changed(&page, &SettingsPageState::changed);
  // The login page was left while its request ran: no page closes with true.
  logIn("learner@example.com");
  EXPECT_GT(changed.size(), 0) << "the view re-reads the account";
  EXPECT_TRUE(page.isLoggedIn());
  EXPECT_EQ(page.accountTitle(), "learner@example.com");
  ASSERT_TRUE(spinUntil([&] { return page.balance().has_value(); }));
  EXPECT_EQ(page.balanceText(), "余额：100");

  // A token the service refuses ends the login on the page as well.
  service::test::ApiSession api(service());
  // Makes the device request answer 401. That request has nothing to do with this page, yet the
  // refused token must end the login everywhere.
  ASSERT_TRUE(api.post("/__test/fault", {{"path", "/api/user/devices"}, {"status", 401}}));
  // Drops the signals of the login, so that the count below stands for the logout alone.
  changed.clear();
  EXPECT_THROW(await(AuthService::instance().getDevices()), std::exception);
  EXPECT_GT(changed.size(), 0);
  EXPECT_FALSE(page.isLoggedIn());
  EXPECT_EQ(page.balanceText(), "");
}

TEST_F(SettingsPageTest, ASuccessfulLoginPageRefreshesTheAccount) {
  SettingsPageState& page = open();
  page.goToLogin();
  // Two entries: the tab's own page and the login page on top of it.
  ASSERT_EQ(_scaffold.depthOf(kSettingsTab), 2);
  EXPECT_EQ(_scaffold.stackOf(kSettingsTab).last().component, "LoginPage");

  // Going back without a login changes nothing.
  _scaffold.closePage("LoginPage", false);
  EXPECT_EQ(_scaffold.depthOf(kSettingsTab), 1);
  EXPECT_FALSE(page.balance().has_value());

  page.goToLogin();
  // Stands in for the login page's work, which is done before that page closes with true.
  logIn("learner@example.com");
  _scaffold.closePage("LoginPage", true);
  EXPECT_EQ(_scaffold.depthOf(kSettingsTab), 1);
  EXPECT_TRUE(page.isLoggedIn());
  // The first visit left the balance empty; after this one it has to load without the settings
  // page being opened again.
  ASSERT_TRUE(spinUntil([&] { return page.balance().has_value(); }));
  EXPECT_EQ(page.balanceText(), "余额：100");
}

}  // namespace
}  // namespace sonavi::test
