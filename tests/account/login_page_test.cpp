/*
 * Drives LoginPageState without its QML view. Except for the address pattern check, each test runs
 * against the service process that AccountTest starts, so codes, tokens and refusals come from
 * real requests. The tests set the email and code, run sendCodeFlow() or loginFlow() to its end,
 * then read the page's texts and AuthService. Questions go to the fake host, which records them in
 * confirms and takes its replies from confirmAnswers; closing shows up as the scaffold's
 * pageClosed signal. A code must have been requested before codeFor() can return one.
 */
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <memory>

#include "account_fixture.h"
#include "screens/account/login_page.h"
#include "services/cloud/auth_service.h"
#include "services/storage/storage_service.h"
#include "services/sync/library_account.h"
#include "widgets/frame/desktop_scaffold.h"

namespace sonavi::test {
namespace {

class LoginPageTest : public AccountTest {
 protected:
  // Each call replaces the page, so a reference from an earlier call dangles afterwards. The host
  // and the scaffold are shared by all pages of one test, and what they recorded carries over.
  LoginPageState& open() {
    _page = std::make_unique<LoginPageState>();
    _page->setDialogHost(&_host);
    _page->setScaffold(&_scaffold);
    return *_page;
  }
  // The page goes first, while the service and the store it works with are still there.
  void TearDown() override {
    _page.reset();
    AccountTest::TearDown();
  }

  DesktopScaffoldState _scaffold;
  std::unique_ptr<LoginPageState> _page;
};

// The pattern does no trimming: a trailing space is enough to fail, so callers must trim first.
// The last label passes with two letters (co) and four (info) but fails with five (abcde).
TEST(LoginEmailRule, MatchesTheWholeAddressAsWritten) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"learner@example.com", true},   {"first.last-2_x@mail.example.cn", true},
      {"a@b", false},                  {"a@example.abcde", false},
      {"a@example.co", true},          {"a b@example.com", false},
      {"a@example.com ", false},       {"用户@example.com", false},
      {"@example.com", false},         {"a@-x.info", true},
  };
  for (const Case& c : cases) EXPECT_EQ(LoginPageState::isValidEmail(QString::fromUtf8(c.text)), c.valid) << c.text;
}

TEST_F(LoginPageTest, InputErrorsAreShownAndNothingIsSent) {
  struct Case {
    const char* email;
    const char* code;
    bool sendCode;  // else log in
    const char* error;
  };
  const Case cases[] = {
      {"", "", true, "请输入邮箱地址"},
      {"   ", "", true, "请输入邮箱地址"},
      {"a@b", "", true, "请输入有效的邮箱地址"},
      {"a@example.abcde", "", true, "请输入有效的邮箱地址"},
      {" ", "123456", false, "请输入邮箱地址"},
      {"a@example.com", "  ", false, "请输入验证码"},
  };
  for (const Case& c : cases) {
    // A fresh page per case keeps the previous case's error from satisfying this one.
    LoginPageState& page = open();
    page.setEmail(QString::fromUtf8(c.email));
    page.setCode(QString::fromUtf8(c.code));
    run(c.sendCode ? page.sendCodeFlow() : page.loginFlow());
    EXPECT_EQ(page.errorText(), QString::fromUtf8(c.error)) << c.email << "/" << c.code;
    EXPECT_EQ(page.countdown(), 0);
    EXPECT_TRUE(page.canSendCode());
    EXPECT_FALSE(AuthService::instance().isLoggedIn());
  }
  // The host outlives the pages of the loop, so one check here covers every case.
  EXPECT_TRUE(_host.confirms.empty());
}

TEST_F(LoginPageTest, TheCodeKeepsAtMostSixCharacters) {
  LoginPageState& page = open();
  // Excess characters are cut from the end: "12345678" becomes "123456".
  page.setCode("12345678");
  EXPECT_EQ(page.code(), "123456");
  page.setCode("123");
  EXPECT_EQ(page.code(), "123");
}

TEST_F(LoginPageTest, SendingTheCodeTrimsTheAddressAndStartsTheCountdown) {
  LoginPageState& page = open();
  page.setEmail("  learner@example.com \t");
  run(page.sendCodeFlow());

  // The service mailed (printed) a code for the trimmed address.
  EXPECT_EQ(codeFor("learner@example.com").size(), 6);
  EXPECT_FALSE(page.hasError());
  EXPECT_FALSE(page.isSendingCode());
  // Still the full 60 because run() returns before the first one-second tick.
  EXPECT_EQ(page.countdown(), 60);
  EXPECT_EQ(page.sendCodeText(), "60s");
  EXPECT_FALSE(page.canSendCode());
  ASSERT_EQ(_host.confirms.size(), 1u);
  EXPECT_EQ(_host.confirms[0].title, "验证码已发送");
  EXPECT_EQ(_host.confirms[0].message, "验证码已发送到 learner@example.com，请查收邮件并输入验证码。");
  EXPECT_EQ(_host.confirms[0].confirmText, "知道了");
  EXPECT_EQ(_host.confirms[0].cancelText, "取消");

  // Editing the address does not free the button; the countdown runs down a second at a time.
  page.setEmail("other@example.com");
  EXPECT_FALSE(page.canSendCode());
  // Each value stands for about a second while spinUntil() looks again after at most some 10 ms of
  // event processing, so 59 is not skipped.
  ASSERT_TRUE(spinUntil([&] { return page.countdown() == 59; }));
  EXPECT_EQ(page.sendCodeText(), "59s");
  EXPECT_FALSE(page.canSendCode());
}

TEST_F(LoginPageTest, ACountdownNearItsEndGoesBackToTheSendText) {
  LoginPageState& page = open();
  page.setEmail("learner@example.com");
  run(page.sendCodeFlow());
  // Without a running countdown the ticks below would prove nothing.
  ASSERT_TRUE(page.isCountdownRunning());
  // Run the countdown down without waiting a minute: ticks are what the timer delivers.
  for (int i = 0; i < 60; ++i) QMetaObject::invokeMethod(page.findChild<QTimer*>(), "timeout", Qt::DirectConnection);
  EXPECT_EQ(page.countdown(), 0);
  EXPECT_EQ(page.sendCodeText(), "发送验证码");
  EXPECT_TRUE(page.canSendCode());
  // One tick beyond zero. The test requires the countdown to have stopped by now, and leaves open
  // whether it stops on reaching zero or on this tick.
  QMetaObject::invokeMethod(page.findChild<QTimer*>(), "timeout", Qt::DirectConnection);
  EXPECT_FALSE(page.isCountdownRunning());
}

TEST_F(LoginPageTest, ClosingThePageDuringTheCountdownLeavesNoTimer) {
  LoginPageState& page = open();
  page.setEmail("learner@example.com");
  run(page.sendCodeFlow());
  ASSERT_TRUE(page.isCountdownRunning());
  QPointer<QTimer> timer = page.findChild<QTimer*>();
  // Shows that a timer was found; otherwise the null check after the reset would pass for a
  // pointer that never pointed at anything.
  ASSERT_FALSE(timer.isNull());
  _page.reset();
  EXPECT_TRUE(timer.isNull());
}

TEST_F(LoginPageTest, AFailedSendShowsTheFriendlyTextAndStartsNoCountdown) {
  LoginPageState& page = open();
  page.setEmail("learner@example.com");
  // service() and codeFor() dereference the process that is destroyed here, so neither may be used
  // after this.
  stopService();  // nobody listens on the port any more
  run(page.sendCodeFlow());
  EXPECT_EQ(page.errorText(), "无法连接到服务器，请检查网络设置");
  EXPECT_FALSE(page.isSendingCode());
  EXPECT_EQ(page.countdown(), 0);
  EXPECT_TRUE(_host.confirms.empty());
}

TEST_F(LoginPageTest, LoginWithThePrintedCodeStoresTheLoginAndClosesWithTrue) {
  LoginPageState& page = open();
  // The spy must exist before the login, since it records only signals emitted after its creation.
  QSignalSpy closed(&_scaffold, &DesktopScaffoldState::pageClosed);
  // The surrounding spaces check that login trims too: the stored address below has none.
  page.setEmail(" learner@example.com ");
  run(page.sendCodeFlow());
  page.setCode(codeFor("learner@example.com"));
  run(page.loginFlow());

  EXPECT_FALSE(page.hasError()) << page.errorText().toStdString();
  EXPECT_FALSE(page.isLoggingIn());
  EXPECT_TRUE(AuthService::instance().isLoggedIn());
  EXPECT_EQ(AuthService::instance().userEmail().value_or(""), "learner@example.com");
  EXPECT_TRUE(AuthService::instance().createdAt().has_value());
  ASSERT_EQ(closed.size(), 1);
  EXPECT_EQ(closed[0][0].toString(), "LoginPage");
  EXPECT_EQ(closed[0][1].toBool(), true);
}

TEST_F(LoginPageTest, AWrongCodeShowsTheServiceTextAndKeepsThePageOpen) {
  LoginPageState& page = open();
  QSignalSpy closed(&_scaffold, &DesktopScaffoldState::pageClosed);
  page.setEmail("learner@example.com");
  run(page.sendCodeFlow());
  const QString code = codeFor("learner@example.com");
  // Picks a code sure to differ from the printed one, even if that happens to be 000000.
  page.setCode(code == "000000" ? "111111" : "000000");
  run(page.loginFlow());
  EXPECT_EQ(page.errorText(), "验证码错误或已过期");
  EXPECT_FALSE(page.isLoggingIn());
  EXPECT_FALSE(AuthService::instance().isLoggedIn());
  EXPECT_EQ(closed.size(), 0);

  // A new request clears the box; the right code then logs in.
  page.setCode(code);
  // The printed code must still be accepted after one failed attempt, as no new one is requested.
  run(page.loginFlow());
  EXPECT_FALSE(page.hasError());
  EXPECT_TRUE(AuthService::instance().isLoggedIn());
}

TEST_F(LoginPageTest, ALoginTheServiceDidNotGrantSaysSoAndStaysLoggedOut) {
  struct Case {
    const char* name;
    const char* email;
    // The request path whose answer the service replaces with the status and body below.
    const char* path;
    int status;
    service::test::Json body;
  };
  const Case cases[] = {
      // An answer that carries no token.
      {"no token", "first@example.com", "/api/auth/login", 200, {{"userId", "u-1"}, {"deviceId", "d-1"}}},
      // The new token refused at once by the profile request.
      {"profile 401", "second@example.com", "/api/user/profile", 401,
       {{"error", "登录已过期"}, {"code", "TOKEN_EXPIRED"}}},
  };
  for (const Case& c : cases) {
    service::test::ApiSession api(service());
    const auto fault = api.post("/__test/fault", {{"path", c.path}, {"status", c.status}, {"body", c.body}});
    // If the fault were not installed, the login would go through and the checks below would fail
    // for a misleading reason.
    ASSERT_TRUE(fault && fault->status == 200) << c.name;
    LoginPageState& page = open();
    QSignalSpy closed(&_scaffold, &DesktopScaffoldState::pageClosed);
    page.setEmail(c.email);
    run(page.sendCodeFlow());
    page.setCode(codeFor(c.email));
    run(page.loginFlow());

    EXPECT_EQ(page.errorText(), "登录失败，请重试") << c.name;
    EXPECT_FALSE(page.isLoggingIn()) << c.name;
    // In the second case a token was granted before the profile request failed, so the login has
    // to be undone, not merely left unfinished.
    EXPECT_FALSE(AuthService::instance().isLoggedIn()) << c.name;
    EXPECT_EQ(closed.size(), 0) << c.name;
    // Removes the fault so that the next case's requests meet only its own.
    api.del("/__test/fault");
  }
}

// A library that last synced with one account goes into another only when
// the user says so; otherwise the login is taken back and the library keeps
// its account and watermarks.
TEST_F(LoginPageTest, LoggingIntoAnotherAccountAsksBeforeTheLibraryIsMerged) {
  struct Case {
    const char* name;
    // No value means the question was closed without a choice, which askToMergeLibrary() treats as
    // a no.
    std::optional<bool> answer;
    bool loggedIn;
  };
  const Case cases[] = {{"merge", true, true}, {"cancel", false, false}, {"dismissed", std::nullopt, false}};
  // Sending the code raises a confirmation of its own. It is answered first and then cleared, so
  // confirms holds only what loginFlow() asked. The returned page lives until the next call.
  auto loginAs = [&](const QString& email, std::optional<bool> mergeAnswer) {
    LoginPageState& page = open();
    page.setEmail(email);
    _host.confirmAnswers = {true};
    run(page.sendCodeFlow());
    page.setCode(codeFor(email));
    _host.confirms.clear();
    _host.confirmAnswers = {mergeAnswer};
    run(page.loginFlow());
    return &page;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& storage = StorageService::instance();
    loginAs("first@example.com", std::nullopt);
    ASSERT_TRUE(AuthService::instance().isLoggedIn());
    EXPECT_TRUE(_host.confirms.empty()) << "a library that never synced is not asked about";
    LibraryAccount(storage).bindToCurrentAccount();  // as a run does
    auto settings = storage.getSettings();
    settings->lastSyncAtByTable = TextMap{{QStringLiteral("words"), QStringLiteral("2026-03-01T00:00:00.000Z")}};
    storage.saveSettings(settings);
    run(AuthService::instance().logout());

    // Created after the first login, so that login's pageClosed is not counted.
    QSignalSpy closed(&_scaffold, &DesktopScaffoldState::pageClosed);
    LoginPageState* page = loginAs("second@example.com", c.answer);
    ASSERT_EQ(_host.confirms.size(), 1u);
    EXPECT_EQ(_host.confirms[0].title, "合并到这个账号？");
    EXPECT_EQ(_host.confirms[0].confirmText, "合并到该账号");
    EXPECT_EQ(_host.confirms[0].cancelText, "取消");
    EXPECT_TRUE(_host.confirms[0].message.contains("这个资料库上次与 first@example.com 同步"))
        << _host.confirms[0].message.toStdString();
    EXPECT_TRUE(_host.confirms[0].message.contains("合并到 second@example.com"));
    EXPECT_EQ(AuthService::instance().isLoggedIn(), c.loggedIn);
    EXPECT_EQ(closed.size(), c.loggedIn ? 1 : 0);
    const LibraryAccount account(storage);
    EXPECT_FALSE(account.needsMergeConsent());
    // After a merge the library is bound to the second account; after a refusal it still names the
    // first.
    EXPECT_EQ(account.synced()->email, c.loggedIn ? "second@example.com" : "first@example.com");
    if (!c.loggedIn) {
      EXPECT_EQ(page->errorText(), "已取消登录，资料库没有合并到该账号，仍与 first@example.com 同步");
      EXPECT_TRUE(storage.getSettings()->lastSyncAtByTable.has_value()) << "the watermarks are put back";
    }
    run(AuthService::instance().logout());
    storage.settings().deleteKey(QStringLiteral("syncedUserId"));
  }
}

TEST_F(LoginPageTest, LoginSkipsTheAddressPatternAndSendsTheAddressAsTyped) {
  LoginPageState& page = open();
  // sendCodeFlow() rejects this same address on the page, as the input error cases show;
  // loginFlow() passes it on, along with a code of only three characters.
  page.setEmail("a@b");
  page.setCode("123");
  run(page.loginFlow());
  // The service judged the address, not the page.
  EXPECT_EQ(page.errorText(), "邮箱地址格式不正确");
}

}  // namespace
}  // namespace sonavi::test
