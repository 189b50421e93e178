// The login token at rest: sealed when the settings are saved, opened when
// they are handed out, with its key in the keyring (a fake one here) or, on
// a system without a keyring, in a key file.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <map>

#include "platform/keyring.h"
#include "platform/secretbox_protection.h"
#include "platform/token_key_file.h"
#include "platform/token_key_source.h"
#include "services/storage/token_sealer.h"
#include "store/box.h"
#include "store/box_errors.h"
#include "support/store_fixture.h"

namespace sonavi {
namespace {

// Every start() of a test builds its protection over this one object, so the entries outlive a
// simulated restart the way a system keyring would. Tests change status between starts to play a
// keyring that answers, stalls or does not exist.
class FakeKeyring : public Keyring {
 public:
  Status status = Status::ok;  // how every call answers unless ok
  // Holds exactly what write() was given. The key arrives as Base64 text, which is why
  // keyringKey() decodes it before comparing.
  std::map<QString, QByteArray> entries;
  // Counts reads and writes together, and also those that are refused, because the increment comes
  // before the status check. An unchanged count therefore proves that nobody asked at all.
  int calls = 0;

  Answer read(const QString& name) override {
    ++calls;
    // The status is checked before the lookup, so a stalled keyring reports its own status even
    // when the entry is there. Callers must be able to tell that from notFound, which only a
    // working keyring answers.
    if (status != Status::ok) return {status, {}, QStringLiteral("fake keyring: no answer")};
    auto it = entries.find(name);
    if (it == entries.end()) return {Status::notFound, {}, QStringLiteral("not found")};
    return {Status::ok, it->second, {}};
  }
  Answer write(const QString& name, const QByteArray& data) override {
    ++calls;
    if (status != Status::ok) return {status, {}, QStringLiteral("fake keyring: no answer")};
    entries[name] = data;
    return {Status::ok, {}, {}};
  }
};

class TokenAtRestTest : public test::StoreTest {
 protected:
  // The base class goes first because start() uses its folder and its reopen().
  void SetUp() override {
    test::StoreTest::SetUp();
    start();
  }
  QString keyFile() const { return _dir.file(QStringLiteral("token.key")); }
  // A new start of the app: boxes reopened, a new protection over the same
  // keyring and key file.
  void start() {
    // The protection is set after the reopen, so it lands on the storage the test goes on to use.
    // Both the key source and the protection are new objects, so a key remembered by the previous
    // start is not available and must come from the keyring or the file again.
    reopen();
    storage().setDataProtection(
        std::make_shared<SecretboxProtection>(std::make_shared<KeyringKeySource>(keyring, TokenKeyFile(keyFile()))));
  }
  void login(const QString& token) {
    // Edits the settings as handed out and saves them whole, so a login runs the read path before
    // the write path. Tests with a damaged key rely on both halves coping with it.
    auto s = storage().getSettings();
    s->token = token;
    storage().saveSettings(s);
  }
  // An empty result means either that there is no token or that it could not be opened; the two
  // look the same here. The restart stays in effect, so later storage() calls in the test work on
  // the new start.
  std::optional<QString> tokenAfterRestart() {
    start();
    return storage().getSettings()->token;
  }
  QByteArray settingsFile() const { return test::readAll(_dir.file(QStringLiteral("settings.box"))); }
  // A missing entry gives an empty array, so comparing the size with 32 also catches a key that
  // was never written.
  QByteArray keyringKey() const {
    auto it = keyring->entries.find(KeyringKeySource::kKeyName);
    return it == keyring->entries.end() ? QByteArray() : QByteArray::fromBase64(it->second);
  }

  std::shared_ptr<FakeKeyring> keyring = std::make_shared<FakeKeyring>();
};

TEST_F(TokenAtRestTest, TokenIsSealedOnDiskAndHandedOutPlain) {
  login(QStringLiteral("secret-bearer-token-123"));
  EXPECT_FALSE(settingsFile().contains("secret-bearer-token-123"));
  EXPECT_TRUE(settingsFile().contains(TokenSealer::kProtectedMarker.toUtf8()));
  EXPECT_EQ(storage().getSettings()->token, QString("secret-bearer-token-123"));
  EXPECT_EQ(tokenAfterRestart(), QString("secret-bearer-token-123"));
  EXPECT_TRUE(storage().getSettings()->isLoggedIn());
  EXPECT_EQ(keyringKey().size(), 32) << "the key lives in the keyring";
  EXPECT_FALSE(QFile::exists(keyFile())) << "no key file where a keyring exists";
  // Saving other settings keeps the login and does not seal again.
  const int calls = keyring->calls;
  storage().saveLoopModeForFolder(QStringLiteral("f1"), LoopMode::one);
  // An equal count covers the read and the save inside that call: the sealed token was carried
  // over as it was, without fetching the key.
  EXPECT_EQ(keyring->calls, calls);
  EXPECT_EQ(tokenAfterRestart(), QString("secret-bearer-token-123"));
  // Logging out removes it.
  auto s = storage().getSettings();
  // Clearing the plain token has to clear the sealed one in the box too, since the check below
  // reads it back from disk after a restart.
  s->token.reset();
  storage().saveSettings(s);
  EXPECT_FALSE(tokenAfterRestart().has_value());
}

TEST_F(TokenAtRestTest, OpeningTheBoxesNeverAsksTheKeyring) {
  login(QStringLiteral("t1"));
  // The login itself had to fetch or create a key, so the count starts again from zero here.
  keyring->calls = 0;
  // A keyring that would hang (an unlock prompt) must not hold up the boxes.
  keyring->status = Keyring::Status::unavailable;
  start();
  EXPECT_EQ(keyring->calls, 0) << "reading the settings box opens no token";
  // Reads the record straight from the box instead of through getSettings(), which would open the
  // token. This way the stored form is seen and the keyring stays untouched.
  EXPECT_TRUE(box("settings").get(AppSettings::kKey).as<AppSettings>()->storedToken->startsWith(TokenSealer::kProtectedMarker));
  storage().getSettings();
  EXPECT_GT(keyring->calls, 0) << "the token is opened when the settings are handed out";
}

// A keyring that exists but does not answer now (time-out, locked) never
// moves the key to a file: it is asked again later.
TEST_F(TokenAtRestTest, KeyringTimeOutAtALaterStartIsRetriedAndNeverMakesAKeyFile) {
  login(QStringLiteral("t1"));
  keyring->status = Keyring::Status::unavailable;
  // Only the opening fails. The sealed token must stay in the box, because the next start with a
  // working keyring has to find it again; a read path that cleared it would lose the login.
  EXPECT_FALSE(tokenAfterRestart().has_value()) << "reads as logged out while the keyring does not answer";
  EXPECT_FALSE(QFile::exists(keyFile()));
  keyring->status = Keyring::Status::ok;
  EXPECT_EQ(tokenAfterRestart(), QString("t1")) << "the next start reads it again";
  EXPECT_FALSE(QFile::exists(keyFile()));
}

// With no key yet and no answer, sealing is impossible, so the save throws instead of writing a
// plain token or starting a key file. A key file made now would compete with the keyring that does
// exist.
TEST_F(TokenAtRestTest, KeyringTimeOutAtTheFirstLoginFailsThatSaveAndTheNextLoginWorks) {
  keyring->status = Keyring::Status::unavailable;
  EXPECT_THROW(login(QStringLiteral("t1")), BoxError);
  EXPECT_FALSE(QFile::exists(keyFile()));
  EXPECT_FALSE(settingsFile().contains("t1")) << "a token is never stored unsealed";
  keyring->status = Keyring::Status::ok;
  // A fresh start after the failed save drops whatever the earlier objects held, so the second
  // login depends on the disk and the keyring alone.
  start();
  login(QStringLiteral("t2"));
  EXPECT_EQ(tokenAfterRestart(), QString("t2"));
  EXPECT_FALSE(QFile::exists(keyFile()));
}

// The status noService says there is no keyring at all, unlike unavailable, which says one exists
// but is silent. Only the former leads to a key file.
TEST_F(TokenAtRestTest, WithoutAKeyringServiceAPrivateKeyFileIsUsedAndTheLogSaysSo) {
  keyring->status = Keyring::Status::noService;
  // Capturing starts before the login because the key source reports its choice when the key is
  // first needed, not when it is built.
  testing::internal::CaptureStderr();
  login(QStringLiteral("secret-bearer-token-123"));
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(QFile::exists(keyFile()));
  const QByteArray key = test::readAll(keyFile());
  EXPECT_EQ(key.size(), 32);
  // Masks out read and write for the owner, which Qt reports under both the Owner and the User
  // flags, and expects nothing to be left. Mode 0600 leaves zero, while 0640 would leave ReadGroup
  // and fail.
  EXPECT_EQ(QFile(keyFile()).permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                               QFileDevice::WriteUser),
            QFileDevice::Permissions());
  EXPECT_NE(log.find("token key: key file " + keyFile().toStdString()), std::string::npos) << log;
  // The raw key bytes would hardly show up in a text log, so the two usual text forms, Base64 and
  // hex, are searched for instead.
  EXPECT_EQ(log.find(key.toBase64().toStdString()), std::string::npos) << "the key is never logged";
  EXPECT_EQ(log.find(key.toHex().toStdString()), std::string::npos) << "the key is never logged";
  EXPECT_EQ(log.find("secret-bearer-token-123"), std::string::npos);
  EXPECT_EQ(tokenAfterRestart(), QString("secret-bearer-token-123"));
}

// After a power cut the key file may be empty beside a sealed token.
TEST_F(TokenAtRestTest, EmptyKeyFileReadsAsLoggedOutAndTheNextLoginWorks) {
  keyring->status = Keyring::Status::noService;
  login(QStringLiteral("t1"));
  // The token in the box was sealed with the key that is now gone, so no new key can open it. It
  // has to read as logged out rather than raise an error.
  test::writeAll(keyFile(), QByteArray());
  EXPECT_FALSE(tokenAfterRestart().has_value());
  EXPECT_NO_THROW(login(QStringLiteral("t2")));
  EXPECT_EQ(test::readAll(keyFile()).size(), 32) << "a fresh key replaced the empty one";
  EXPECT_EQ(tokenAfterRestart(), QString("t2"));
}

TEST_F(TokenAtRestTest, DamagedKeyringEntryReadsAsLoggedOutAndTheNextLoginWorks) {
  login(QStringLiteral("t1"));
  // This decodes to 9 bytes instead of 32, so the entry is present but unusable, a different case
  // from notFound.
  keyring->entries[KeyringKeySource::kKeyName] = "bm90IGEga2V5";  // "not a key"
  EXPECT_FALSE(tokenAfterRestart().has_value());
  EXPECT_NO_THROW(login(QStringLiteral("t2")));
  EXPECT_EQ(keyringKey().size(), 32);
  EXPECT_EQ(tokenAfterRestart(), QString("t2"));
  // A damaged entry is replaced inside the keyring. It is no reason to fall back to a file,
  // because the keyring itself still answers.
  EXPECT_FALSE(QFile::exists(keyFile()));
}

TEST_F(TokenAtRestTest, KeyFileFromATimeWithoutAKeyringMovesIntoTheKeyring) {
  keyring->status = Keyring::Status::noService;
  login(QStringLiteral("t1"));
  // Kept from before the move, to show below that the same key was carried over. A newly made key
  // would leave the stored token unreadable.
  const QByteArray fileKey = test::readAll(keyFile());
  keyring->status = Keyring::Status::ok;  // a keyring appeared, still empty
  EXPECT_EQ(tokenAfterRestart(), QString("t1"));
  EXPECT_EQ(keyringKey(), fileKey);
  EXPECT_FALSE(QFile::exists(keyFile())) << "the keyring is the key's home now";
  // The key file is gone by now, so this second restart proves that the keyring copy is enough on
  // its own.
  EXPECT_EQ(tokenAfterRestart(), QString("t1"));
}

TEST_F(TokenAtRestTest, PlainTokenOfAnOlderVersionIsAcceptedAndSealedAtTheNextSave) {
  {
    auto old = std::make_shared<AppSettings>();
    // The stored field is set directly and put into the box below, since saving through the
    // storage would seal it.
    old->storedToken = QStringLiteral("old-token");  // as an older version wrote it
    box("settings").put(AppSettings::kKey, Value(old));
  }
  EXPECT_EQ(tokenAfterRestart(), QString("old-token"));
  // Any save of the settings is enough to seal the old token; the user does not have to log in
  // again.
  storage().saveLoopModeForFolder(QStringLiteral("f1"), LoopMode::all);
  start();
  const auto stored = box("settings").get(AppSettings::kKey).as<AppSettings>();
  ASSERT_TRUE(stored->storedToken);
  EXPECT_TRUE(stored->storedToken->startsWith(TokenSealer::kProtectedMarker));
  EXPECT_EQ(storage().getSettings()->token, QString("old-token"));
}

TEST(TokenKeyFile, WriteReplacesADamagedFileWholeAndLeavesNoTemporaryFile) {
  test::TempDir dir;
  const TokenKeyFile file(dir.file("token.key"));
  test::writeAll(file.path(), QByteArray("short"));
  // The ".new" name is where write() prepares its content. A leftover from an interrupted write
  // must neither block the next one nor survive it.
  test::writeAll(file.path() + ".new", QByteArray("left by a crash"));
  EXPECT_FALSE(file.read().has_value()) << "a short key is damaged, not a key";
  const QByteArray key = SecretboxProtection::randomKey();
  file.write(key);
  EXPECT_EQ(file.read(), key);
  EXPECT_FALSE(QFile::exists(file.path() + ".new"));
  EXPECT_EQ(QFile(file.path()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                                 QFileDevice::WriteOther),
            QFileDevice::Permissions());
}

TEST(PlatformDataProtection, WithoutAKeyringServiceFallsBackToAPrivateKeyFile) {
  // No session bus: no keyring service can answer, as in CI.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
  // QCoreApplication takes argc by reference and keeps using argv, so both are locals that outlive
  // the application object.
  int argc = 1;
  char arg0[] = "test";
  char* argv[] = {arg0, nullptr};
  QCoreApplication app(argc, argv);
  test::TempDir dir;
  auto protection = createPlatformDataProtection(dir.path());
  EXPECT_FALSE(QFile::exists(dir.file("token.key"))) << "creating the protection touches nothing";
  const QByteArray sealed = protection->protect("bearer-token");
  EXPECT_FALSE(sealed.contains("bearer-token"));
  EXPECT_EQ(protection->unprotect(sealed), QByteArray("bearer-token"));
  ASSERT_TRUE(QFile::exists(dir.file("token.key")));
  // A second protection over the same folder must read the key file back instead of making a new
  // key, or the sealed bytes would not open.
  auto again = createPlatformDataProtection(dir.path());
  EXPECT_EQ(again->unprotect(sealed), QByteArray("bearer-token"));
  // With the last byte cut off the authentication check fails, and the answer is an empty optional
  // rather than altered plain text.
  EXPECT_FALSE(again->unprotect(sealed.left(sealed.size() - 1)).has_value()) << "damaged bytes do not open";
}

}  // namespace
}  // namespace sonavi
