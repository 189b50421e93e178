/*
 * Drives the device management page state against a service started for each test, with a fake
 * dialog host that gives prepared answers and records questions and snack bars. Devices have to be
 * logged in before open(), because that is where the rows are loaded. Answers have to be set
 * before a revoke flow is run, because run() returns only once the flow has ended.
 */
#include <memory>

#include "account_fixture.h"
#include "screens/account/device_management_page.h"

namespace sonavi::test {
namespace {

class DevicesPageTest : public AccountTest {
 protected:
  // The host is set before loading because a failed load reports through it. The returned
  // reference holds until the next open() or TearDown(), which destroy the page.
  DeviceManagementPageState& open() {
    _page = std::make_unique<DeviceManagementPageState>();
    _page->setDialogHost(&_host);
    run(_page->loadDevicesFlow());
    return *_page;
  }
  void TearDown() override {
    // The page goes first, while the service and the store that the base class takes down still
    // exist.
    _page.reset();
    AccountTest::TearDown();
  }
  // A device of the same account that logged in without a name.
  void namelessDevice(const QString& email) {
    // Logs in over a separate HTTP session instead of AuthService, so this client's own login is
    // not touched. The login body carries no device name, which is the case under test.
    service::test::ApiSession api(service());
    api.post("/api/auth/send-code", {{"email", email.toStdString()}});
    const std::string code = service().waitForCode(email.toStdString());
    ASSERT_EQ(service::test::bodyOf(api.post("/api/auth/login", {{"email", email.toStdString()}, {"code", code}}))
                  .contains("token"),
              true);
  }
  QStringList titles() const {
    QStringList list;
    for (const QVariant& row : _page->rows()) list << row.toMap().value("title").toString();
    return list;
  }

  std::unique_ptr<DeviceManagementPageState> _page;
};

TEST_F(DevicesPageTest, OnlyTheCurrentDeviceHasTheChipAndCannotBeRevoked) {
  logIn("learner@example.com", "desk-7 (Windows)");
  DeviceManagementPageState& page = open();
  EXPECT_FALSE(page.isLoading());
  ASSERT_EQ(page.rows().size(), 1);
  const QVariantMap row = page.rows()[0].toMap();
  EXPECT_EQ(row.value("title").toString(), "desk-7 (Windows)");
  EXPECT_EQ(row.value("subtitle").toString(), "最后活跃：刚刚");
  EXPECT_TRUE(row.value("isCurrent").toBool());

  // A yes is prepared so that a page that did ask would go on to revoke. No recorded question and
  // an intact login show that the flow stopped before asking.
  _host.confirmAnswers = {true};
  run(page.revokeDeviceFlow(row.value("id").toString()));
  EXPECT_TRUE(_host.confirms.empty());
  EXPECT_TRUE(AuthService::instance().isLoggedIn());
}

TEST_F(DevicesPageTest, RevokingAnotherDeviceAsksReloadsAndTells) {
  otherDevice("learner@example.com", "laptop (Windows)");
  logIn("learner@example.com");
  DeviceManagementPageState& page = open();
  // The tests below address the other device as row 0, so this order is checked before its id is
  // used.
  ASSERT_EQ(titles(), QStringList({"laptop (Windows)", "desk-7 (Windows)"}));
  EXPECT_FALSE(page.rows()[0].toMap().value("isCurrent").toBool());

  _host.confirmAnswers = {true};
  run(page.revokeDeviceFlow(page.rows()[0].toMap().value("id").toString()));
  ASSERT_EQ(_host.confirms.size(), 1u);
  EXPECT_EQ(_host.confirms[0].title, "确认注销");
  EXPECT_EQ(_host.confirms[0].message, "确定要注销设备 \"laptop (Windows)\" 吗？");
  EXPECT_EQ(_host.confirms[0].confirmText, "确定");
  EXPECT_EQ(_host.confirms[0].cancelText, "取消");
  EXPECT_TRUE(_host.confirms[0].isDestructive);
  // The test runs no second load, so the shorter list is the work of the revoke flow itself.
  EXPECT_EQ(titles(), QStringList({"desk-7 (Windows)"}));
  ASSERT_EQ(_host.snackBars.size(), 1u);
  EXPECT_EQ(_host.snackBars[0].first, "设备已注销");
  EXPECT_EQ(_host.snackBars[0].second, std::chrono::milliseconds(4000));
}

TEST_F(DevicesPageTest, ANamelessDeviceIsUnknownInListAndQuestion) {
  namelessDevice("learner@example.com");
  logIn("learner@example.com");
  DeviceManagementPageState& page = open();
  ASSERT_EQ(titles(), QStringList({"(未知设备)", "desk-7 (Windows)"}));
  _host.confirmAnswers = {false};
  // The question has to name the device by the same placeholder as the list; the answer no ends
  // the flow after asking.
  run(page.revokeDeviceFlow(page.rows()[0].toMap().value("id").toString()));
  ASSERT_EQ(_host.confirms.size(), 1u);
  EXPECT_EQ(_host.confirms[0].message, "确定要注销设备 \"(未知设备)\" 吗？");
}

TEST_F(DevicesPageTest, CancellingTheQuestionSendsNothing) {
  otherDevice("learner@example.com", "laptop (Windows)");
  logIn("learner@example.com");
  DeviceManagementPageState& page = open();
  // False stands for the cancel button and the empty optional for a dismissed dialog. Both rounds
  // aim at row 0, which must still be the other device the second time.
  for (const std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
    _host.confirmAnswers = {answer};
    run(page.revokeDeviceFlow(page.rows()[0].toMap().value("id").toString()));
  }
  EXPECT_TRUE(_host.snackBars.empty());
  // Still two devices on the service.
  DeviceManagementPageState again;
  // A second page state loads its own rows, so the count comes from the service and not from what
  // the first page still holds.
  run(again.loadDevicesFlow());
  EXPECT_EQ(again.rows().size(), 2);
}

TEST_F(DevicesPageTest, AFailedLoadShowsTheErrorAndTheEmptyText) {
  logIn("learner@example.com");
  // Stopped after the login, so the client has a session but the load in open() cannot reach the
  // service.
  stopService();
  DeviceManagementPageState& page = open();
  EXPECT_FALSE(page.isLoading());
  EXPECT_TRUE(page.isEmpty());
  // The load error is shown through confirm(), which is why it is recorded among the questions.
  ASSERT_EQ(_host.confirms.size(), 1u);
  EXPECT_EQ(_host.confirms[0].title, "加载失败");
  EXPECT_TRUE(_host.confirms[0].message.startsWith("加载失败: "));
  EXPECT_EQ(_host.confirms[0].cancelText, "");
}

TEST_F(DevicesPageTest, AFailedRevokeShowsTheErrorAndKeepsTheList) {
  otherDevice("learner@example.com", "laptop (Windows)");
  logIn("learner@example.com");
  DeviceManagementPageState& page = open();
  // Stopped between the load and the revoke: the list is filled, but the revoke request has to
  // fail.
  stopService();
  _host.confirmAnswers = {true};
  run(page.revokeDeviceFlow(page.rows()[0].toMap().value("id").toString()));
  // The first entry is the question, answered yes; the second is the error, which goes through
  // confirm() as well.
  ASSERT_EQ(_host.confirms.size(), 2u);
  EXPECT_EQ(_host.confirms[1].title, "注销失败");
  EXPECT_TRUE(_host.confirms[1].message.startsWith("注销失败: "));
  EXPECT_EQ(_host.confirms[1].cancelText, "");
  EXPECT_EQ(titles().size(), 2);
  EXPECT_TRUE(_host.snackBars.empty());
}

}  // namespace
}  // namespace sonavi::test
