// Two devices and the reference service on loopback. Each device is a data
// directory: the test edits it in this process, and syncs it with
// `sonavi-tool login` and `sonavi-tool sync` as child processes, which take
// the boxes' locks as the app does.
#include <algorithm>

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QThread>

#include "api_fixture.h"
#include "models/app_settings.h"
#include "platform/data_protection.h"
#include "services/cloud/api_client.h"
#include "services/cloud/cloud_paths.h"
#include "services/cloud/oss_service.h"
#include "services/cloud/service_url.h"
#include "service_process.h"
#include "support/client_connections.h"
#include "services/storage/token_sealer.h"
#include "services/sync/sync_tables.h"
#include "services/sync/sync_wire.h"
#include "support/fixed_clock.h"
#include "sync_fixture.h"

namespace sonavi::test {
namespace {

namespace svc = sonavi::service::test;
const QString kEmail = QStringLiteral("learner@example.com");

struct ToolRun {
  int exitCode = -1;
  QString out;
  QString err;
};

// Every record of every table in wire form, sorted, so that two devices can
// be compared (the local path and storage type of audio files never travel).
using Snapshot = std::map<std::string, std::vector<std::string>>;

class TwoDevicesTest : public ::testing::Test {
 protected:
  // On PostgreSQL device B talks to a second service on the same database and object folder,
  // as two instances behind one address do.
  void SetUp() override {
    _service = std::make_unique<svc::ServiceProcess>(_serviceDir.path());
    _url = QString::fromStdString(_service->baseUrl());
    if (svc::testsOnPostgres()) {
      _second = std::make_unique<svc::ServiceProcess>(
          _secondDir.path(), std::vector<std::string>{"--dev", "--db", svc::databaseFor(_serviceDir.path()), "--objects",
                                                      (_serviceDir.path() / "objects").string()});
    }
  }
  void TearDown() override {
    close();
    closeClientConnections();
    if (_second) _second->terminate();
    if (_service) _service->terminate();
  }

  svc::ServiceProcess& serviceOf(const TempDir& device) { return &device == &_b && _second ? *_second : *_service; }
  QString urlOf(const TempDir& device) { return QString::fromStdString(serviceOf(device).baseUrl()); }

  // Opens a device's boxes in this process (closing the one open before).
  StorageService& open(const TempDir& device) {
    close();
    StorageService::instance().setDataProtection(createPlatformDataProtection(device.path()));
    _hive = std::make_unique<HiveLifecycleService>();
    _hive->initHive(device.path());
    StorageService::instance().init(_hive->store());
    return StorageService::instance();
  }
  void close() {
    if (_hive) _hive->closeAll();
    _hive.reset();
  }

  ToolRun tool(const QStringList& args, const std::function<void(QProcess&)>& whileRunning = {}) {
    close();
    QProcess p;
    if (!_toolClock.isEmpty()) {
      // The tool's clock, through libfaketime ("-3600": an hour behind).
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("LD_PRELOAD", "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1");
      env.insert("FAKETIME", _toolClock);
      env.insert("FAKETIME_DONT_FAKE_MONOTONIC", "1");
      p.setProcessEnvironment(env);
    }
    p.start(QString::fromUtf8(SONAVI_TOOL_PATH), args);
    EXPECT_TRUE(p.waitForStarted(10000));
    if (whileRunning) whileRunning(p);
    EXPECT_TRUE(p.waitForFinished(120000));
    ToolRun r{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
              QString::fromUtf8(p.readAllStandardError())};
    return r;
  }
  void login(const TempDir& device) {
    const ToolRun r = tool({"login", kEmail, "--data-dir", device.path(), "--service-url", urlOf(device)}, [&](QProcess& p) {
      const std::string code = serviceOf(device).waitForCode(kEmail.toStdString());
      ASSERT_EQ(code.size(), 6u);
      p.write(QByteArray::fromStdString(code + "\n"));
      p.closeWriteChannel();
    });
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  }
  // Both devices run on this machine, and the service knows a machine by
  // its fingerprint (one login per device). The second device therefore
  // logs in over HTTP with a fingerprint of its own, and the test stores the
  // login as the login screen does.
  void loginAsOtherMachine(const TempDir& device) {
    const svc::Login l = svc::loginAs(serviceOf(device), kEmail.toStdString(), "PC-02 (Linux)",
                                      std::string("fingerprint-of-device-b"));
    ASSERT_FALSE(l.token.empty());
    auto& s = open(device);
    auto settings = s.getSettings();
    settings->token = QString::fromStdString(l.token);
    settings->userId = QString::fromStdString(l.userId);
    settings->deviceId = QString::fromStdString(l.deviceId);
    settings->userEmail = kEmail;
    settings->lastSyncAtByTable.reset();
    s.saveSettings(settings);
    close();
  }
  Json sync(const TempDir& device) {
    const ToolRun r = tool({"sync", "--data-dir", device.path(), "--service-url", urlOf(device)});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return r.exitCode == 0 ? Json::parse(r.out.toStdString()) : Json();
  }

  Snapshot snapshot(const TempDir& device) {
    auto& s = open(device);
    Snapshot out;
    auto add = [&](const char* table, auto typeTag) {
      using T = typename decltype(typeTag)::element_type;
      auto& list = out[table];
      for (const auto& r : syncBox(s, QString::fromLatin1(table))->template objects<T>()) {
        Json wire = sync_wire::toWire(*r);
        // Each device makes its own default group at its first start; a
        // pulled newer one leaves the local creation time.
        if (wire.contains("isDefault") && wire["id"] == "default") wire.erase("createdAt");
        list.push_back(wire.dump());
      }
      std::sort(list.begin(), list.end());
    };
    add("folders", std::shared_ptr<Folder>());
    add("audio_files", std::shared_ptr<AudioFile>());
    add("groups", std::shared_ptr<Group>());
    add("sentences", std::shared_ptr<Sentence>());
    add("words", std::shared_ptr<Word>());
    add("sentence_words", std::shared_ptr<SentenceWord>());
    add("review_histories", std::shared_ptr<ReviewHistory>());
    close();
    return out;
  }

  QString _toolClock;  // empty: the tool runs on this machine's clock
  svc::TempDir _serviceDir;
  std::unique_ptr<svc::ServiceProcess> _service;
  svc::TempDir _secondDir;
  std::unique_ptr<svc::ServiceProcess> _second;
  QString _url;
  TempDir _a;
  TempDir _b;
  std::unique_ptr<HiveLifecycleService> _hive;
};

// A library with a group, a folder, files, sentences, words, links and
// review logs, and some records deleted before the first sync.
void createLibrary(StorageService& s) {
  const DateTime now = AppDateUtils::now();
  auto g = makeGroup("g1", now);
  s.addGroup(g);
  s.addFolder(makeFolder("F1", now));
  s.addAudioFile(makeFile("a1", "F1", now));
  auto s1 = makeSentence("s1", "a1", now);
  s1->inReviewPool = true;
  s1->nextReview = now.addDays(1);
  s1->groupId = "g1";
  auto s2 = makeSentence("s2", "a1", now);
  s.addSentences({s1, s2});
  s.addWord(makeWord("run", now));
  s.addWord(makeWord("walk", now));
  s.addSentenceWord(makeLink("s1", "run", now));
  s.addSentenceWord(makeLink("s2", "walk", now));
  s.addReviewHistory(makeLog("h1", "sentence", "s1", now, "g1"));
  s.addReviewHistory(makeLog("h2", "word", "walk", now));
  // Deleted before they ever travelled.
  s.addFolder(makeFolder("F2", now));
  s.addAudioFile(makeFile("a2", "F2", now));
  s.addSentences({makeSentence("s3", "a2", now)});
  s.deleteFolder("F2");
  s.addWord(makeWord("gone", now));
  s.deleteWord("gone");
}

bool contains(const Snapshot& snap, const char* table, const std::string& needle) {
  for (const auto& r : snap.at(table)) {
    if (r.find(needle) != std::string::npos) return true;
  }
  return false;
}

TEST_F(TwoDevicesTest, LibraryTravelsAndEditsAndDeletionsMergeBothWays) {
  createLibrary(open(_a));
  close();
  login(_a);
  {
    // Stored as the login screen stores it: the token sealed at rest.
    auto& s = open(_a);
    auto settings = s.getSettings();
    EXPECT_TRUE(settings->isLoggedIn());
    EXPECT_EQ(settings->userEmail, kEmail);
    EXPECT_TRUE(settings->deviceId && !settings->deviceId->isEmpty());
    EXPECT_FALSE(settings->lastSyncAtByTable);
    const QString token = *settings->token;
    close();
    const QByteArray stored = readAll(QDir(_a.path()).filePath("settings.box"));
    EXPECT_FALSE(stored.contains(token.toUtf8()));
    EXPECT_TRUE(stored.contains(TokenSealer::kProtectedMarker.toUtf8()));
  }
  const Json firstCounts = sync(_a);
  // F1 and F2's deletion mark, run, walk and gone's mark: deletions travel on
  // a first push too, so that no other device keeps what this one deleted.
  EXPECT_EQ(firstCounts["push_folders"], 2);
  EXPECT_EQ(firstCounts["push_audio_files"], 1);
  EXPECT_EQ(firstCounts["push_sentences"], 2);
  EXPECT_EQ(firstCounts["push_words"], 3);
  EXPECT_EQ(firstCounts.size(), 14u);
  loginAsOtherMachine(_b);
  const Json bCounts = sync(_b);
  EXPECT_EQ(bCounts["pull_sentences"], 2);
  EXPECT_EQ(bCounts["pull_review_histories"], 2);
  // B's default group is newer than A's; A takes it on its next run.
  sync(_a);

  Snapshot a = snapshot(_a);
  Snapshot b = snapshot(_b);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a["folders"].size(), 1u);  // F2 and its file went before they travelled
  EXPECT_FALSE(contains(a, "words", "\"gone\""));
  EXPECT_FALSE(contains(a, "sentences", "\"s3\""));
  {
    auto& s = open(_b);
    auto f = s.getAudioFile("a1");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->storageType, StorageType::pending);
    EXPECT_TRUE(f->filePath.isEmpty());
    close();
  }

  // Round 2: both edit the same sentence; A deletes a word, B a sentence and
  // adds a word with a link and a review.
  DateTime firstReview;
  {
    auto& s = open(_a);
    auto s1 = s.getSentenceById("s1");
    firstReview = *s1->nextReview;
    s1->interval = 10;
    s1->easeFactor = 2.7;
    s1->nextReview = AppDateUtils::now().addDays(10);
    s1->updatedAt = AppDateUtils::now();
    s1->save();
    s.deleteWord("walk");
    close();
  }
  DateTime bEarly;
  DateTime bEdit;
  {
    auto& s = open(_b);
    auto s1 = s.getSentenceById("s1");
    s1->englishText = "edited on B";
    s1->interval = 2;
    bEarly = AppDateUtils::now().addDays(2);
    s1->nextReview = bEarly;
    bEdit = AppDateUtils::now().addSeconds(1);
    s1->updatedAt = bEdit;  // B's edit is the newer one
    s1->save();
    s.deleteSentence("s2");
    s.addWord(makeWord("jump", AppDateUtils::now()));
    s.addSentenceWord(makeLink("s1", "jump", AppDateUtils::now()));
    s.addReviewHistory(makeLog("h3", "word", "jump", AppDateUtils::now()));
    close();
  }
  sync(_a);
  sync(_b);
  sync(_a);
  a = snapshot(_a);
  b = snapshot(_b);
  {
    // A pulled B's newer edit whole, its schedule included: every device
    // ends with the schedule of the latest change.
    auto& s = open(_a);
    auto s1 = s.getSentenceById("s1");
    EXPECT_EQ(s1->englishText, "edited on B");
    EXPECT_EQ(s1->interval, 2);
    EXPECT_DOUBLE_EQ(s1->easeFactor, 2.5);
    EXPECT_EQ(s1->nextReview->millis(), bEarly.millis());
    close();
  }
  {
    // The service keeps B's newer record whole, so B keeps its own rating.
    auto& s = open(_b);
    auto s1 = s.getSentenceById("s1");
    EXPECT_EQ(s1->interval, 2);
    EXPECT_EQ(s1->nextReview->millis(), bEarly.millis());
    EXPECT_GT(s1->nextReview->millis(), firstReview.millis());
    close();
  }
  for (const Snapshot* snap : {&a, &b}) {
    EXPECT_FALSE(contains(*snap, "words", "\"walk\""));
    EXPECT_FALSE(contains(*snap, "sentence_words", "\"walk\""));
    EXPECT_TRUE(contains(*snap, "review_histories", "\"h2\""));  // the log is history
    EXPECT_FALSE(contains(*snap, "sentences", "\"s2\""));
    EXPECT_TRUE(contains(*snap, "words", "\"jump\""));
    EXPECT_TRUE(contains(*snap, "sentence_words", "\"jump\""));
    EXPECT_TRUE(contains(*snap, "review_histories", "\"h3\""));
    EXPECT_TRUE(contains(*snap, "sentences", "edited on B"));
  }
  // Both ends agree, that schedule included.
  EXPECT_EQ(a, b);

  // Round 3: A deletes the folder; B loses it with its files, sentences,
  // their links and review logs. The deletion comes after B's edit, which
  // was dated a second ahead.
  while (AppDateUtils::now().millis() <= bEdit.millis()) QThread::msleep(50);
  open(_a).deleteFolder("F1");
  close();
  sync(_a);
  const Json last = sync(_b);
  EXPECT_EQ(last["pull_folders"], 1);
  b = snapshot(_b);
  EXPECT_TRUE(b["folders"].empty());
  EXPECT_TRUE(b["audio_files"].empty());
  EXPECT_TRUE(b["sentences"].empty());
  EXPECT_FALSE(contains(b, "sentence_words", "\"s1\""));
  EXPECT_TRUE(contains(b, "review_histories", "\"h1\""));
  EXPECT_TRUE(contains(b, "words", "\"run\""));
  a = snapshot(_a);
  EXPECT_TRUE(a["folders"].empty());
  EXPECT_TRUE(a["sentences"].empty());

  // --full forgets the watermarks: everything the service holds comes again.
  const ToolRun full = tool({"sync", "--full", "--data-dir", _b.path(), "--service-url", urlOf(_b)});
  ASSERT_EQ(full.exitCode, 0) << full.err.toStdString();
  const Json again = Json::parse(full.out.toStdString());
  EXPECT_EQ(again["pull_words"], 4);  // run and jump, and walk and gone as deletions
  EXPECT_EQ(snapshot(_b), b);
}

TEST_F(TwoDevicesTest, SyncRefusesWhileTheDirectoryIsOpenAndWithoutLoginFailsCleanly) {
  open(_a).addFolder(makeFolder("F1", AppDateUtils::now()));
  QProcess p;
  p.start(QString::fromUtf8(SONAVI_TOOL_PATH), {"sync", "--data-dir", _a.path(), "--service-url", _url});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 1);
  EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains("数据目录正在被 Sonavi 使用"));
  close();
  // Not logged in: the service refuses the push with 401.
  const ToolRun r = tool({"sync", "--data-dir", _a.path(), "--service-url", _url});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("登录已过期，请重新登录")) << r.err.toStdString();
}

// Both devices hold the library and agree.
class TwoSyncedDevicesTest : public TwoDevicesTest {
 protected:
  void SetUp() override {
    TwoDevicesTest::SetUp();
    auto& s = open(_a);
    createLibrary(s);
    s.addFolder(makeFolder("F3", AppDateUtils::now()));
    close();
    login(_a);
    sync(_a);
    loginAsOtherMachine(_b);
    sync(_b);
    sync(_a);
    ASSERT_EQ(snapshot(_a), snapshot(_b));
  }
  template <typename Edit>
  void edit(const TempDir& device, Edit change) {
    change(open(device));
    close();
  }
};

TEST_F(TwoSyncedDevicesTest, DeletionsMadeBeforeANewLoginStayDeletedEverywhere) {
  edit(_a, [](StorageService& s) {
    s.deleteWord("run");
    s.deleteSentence("s2");
    s.deleteFolder("F3");
  });
  login(_a);  // forgets every watermark
  sync(_a);
  sync(_b);
  const ToolRun full = tool({"sync", "--full", "--data-dir", _a.path(), "--service-url", _url});
  ASSERT_EQ(full.exitCode, 0) << full.err.toStdString();
  for (const TempDir* device : {&_a, &_b}) {
    const Snapshot snap = snapshot(*device);
    EXPECT_FALSE(contains(snap, "words", "\"run\""));
    EXPECT_FALSE(contains(snap, "sentences", "\"s2\""));
    EXPECT_FALSE(contains(snap, "folders", "\"F3\""));
    EXPECT_TRUE(contains(snap, "words", "\"walk\""));
  }
}

TEST_F(TwoSyncedDevicesTest, ChangesTravelWhicheverDeviceClockRunsBehindOrAhead) {
  FixedClock clock(AppDateUtils::now());
  auto rate = [&](const TempDir& device, std::int64_t offsetSeconds, auto change) {
    clock.set(DateTime::fromMicros(QDateTime::currentMSecsSinceEpoch() * 1000).addSeconds(offsetSeconds));
    edit(device, [&](StorageService& s) {
      auto w = s.getWord("walk");
      change(*w);
      w->updatedAt = AppDateUtils::changeTime(w->updatedAt);
      w->save();
    });
    sync(device);
  };
  // A runs an hour behind the service, B an hour ahead; then five seconds.
  rate(_a, -3600, [](Word& w) { w.interval = 7; });
  sync(_b);
  EXPECT_EQ(open(_b).getWord("walk")->interval, 7);
  close();
  rate(_b, 3600, [](Word& w) { w.meaning = QStringLiteral("B 的释义"); });
  sync(_a);
  EXPECT_EQ(open(_a).getWord("walk")->meaning, "B 的释义");
  close();
  // A's next change, with its clock still behind, is newer than B's.
  rate(_a, -3600, [](Word& w) { w.meaning = QStringLiteral("A 的释义"); });
  sync(_b);
  EXPECT_EQ(open(_b).getWord("walk")->meaning, "A 的释义");
  close();
  rate(_b, -5, [](Word& w) { w.interval = 11; });
  sync(_a);
  rate(_a, 5, [](Word& w) { w.easeFactor = 2.8; });
  sync(_b);
  EXPECT_EQ(snapshot(_a), snapshot(_b));
  auto& s = open(_a);
  EXPECT_EQ(s.getWord("walk")->interval, 11);
  EXPECT_DOUBLE_EQ(s.getWord("walk")->easeFactor, 2.8);
  close();
}

// Changes are stamped in the service's time: a device whose clock runs an
// hour behind captures a word again after another device removed it, and the
// capture is the later change everywhere.
TEST_F(TwoSyncedDevicesTest, ACaptureOnAClockBehindAfterARemovalElsewhereLives) {
  _toolClock = "-3600";
  sync(_a);  // A learns how far its clock is off
  _toolClock.clear();
  edit(_b, [](StorageService& s) { s.removeWordFromReviewPool("walk"); });
  sync(_b);
  _toolClock = "-3600";
  sync(_a);
  const ToolRun add = tool({"word", "add", "walk", "--data-dir", _a.path()});
  ASSERT_EQ(add.exitCode, 0) << add.err.toStdString();
  sync(_a);
  _toolClock.clear();
  sync(_b);
  for (const TempDir* device : {&_a, &_b}) EXPECT_TRUE(contains(snapshot(*device), "words", "\"walk\""));
  EXPECT_EQ(snapshot(_a), snapshot(_b));
}

TEST_F(TwoSyncedDevicesTest, RemovingAWordFromThePoolKeepsItsReviewLogOnEveryDevice) {
  edit(_a, [](StorageService& s) { s.removeWordFromReviewPool("walk"); });
  sync(_a);
  sync(_b);
  for (const TempDir* device : {&_a, &_b}) {
    const Snapshot snap = snapshot(*device);
    EXPECT_FALSE(contains(snap, "words", "\"walk\""));
    EXPECT_TRUE(contains(snap, "review_histories", "\"h2\""));
  }
}

TEST_F(TwoSyncedDevicesTest, AnotherClientsDeletionOfTheDefaultGroupRemovesNothing) {
  const svc::Login third = svc::loginAs(serviceOf(_b), kEmail.toStdString(), "PC-03 (Linux)", std::string("third"));
  svc::ApiSession session(serviceOf(_b), third.token);
  const auto r = session.post("/api/sync/push",
                              Json{{"table", "groups"},
                                   {"records", Json::array({Json{{"id", "default"}, {"name", "默认分组"},
                                                                 {"isDefault", true},
                                                                 {"createdAt", "2026-01-01T00:00:00.000Z"},
                                                                 {"updatedAt", "2099-01-01T00:00:00.000Z"},
                                                                 {"isDeleted", true}}})}});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  const Json refused = Json::parse(r->body)["refused"];
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0]["error"], "默认分组不能删除");
  const Snapshot before = snapshot(_b);
  sync(_b);
  const Snapshot after = snapshot(_b);
  EXPECT_EQ(after.at("words").size(), before.at("words").size());
  EXPECT_EQ(after.at("sentences").size(), before.at("sentences").size());
  EXPECT_FALSE(after.at("words").empty());
}

// A library that synced with one account is never pushed into another
// unasked: the tool's login asks for --merge, and a run refuses until then.
TEST_F(TwoDevicesTest, LoggingALibraryIntoAnotherAccountAsksBeforeMerging) {
  const QString other = QStringLiteral("other@example.com");
  auto loginWith = [&](const QString& email, QStringList extra) {
    QStringList args{"login", email, "--data-dir", _a.path(), "--service-url", _url};
    args += extra;
    return tool(args, [&](QProcess& p) {
      const std::string code = _service->waitForCode(email.toStdString());
      p.write(QByteArray::fromStdString(code + "\n"));
      p.closeWriteChannel();
    });
  };
  auto wordsOf = [&](const svc::Login& l) {
    svc::ApiSession session(*_service, l.token);
    return svc::bodyOf(session.post("/api/sync/pull", Json{{"table", "words"}, {"lastSyncAt", nullptr}, {"offset", 0},
                                                           {"limit", 500}}))["records"].size();
  };
  createLibrary(open(_a));
  close();
  login(_a);
  sync(_a);
  const svc::Login otherSession = svc::loginAs(*_service, other.toStdString(), "PC-09 (Linux)", std::string("nine"));

  const ToolRun refused = loginWith(other, {});
  EXPECT_EQ(refused.exitCode, 3);
  EXPECT_TRUE(refused.err.contains("这个资料库上次与 learner@example.com 同步")) << refused.err.toStdString();
  EXPECT_TRUE(refused.err.contains("--merge")) << refused.err.toStdString();
  {
    auto settings = open(_a).getSettings();
    EXPECT_FALSE(settings->isLoggedIn());
    EXPECT_TRUE(settings->lastSyncAtByTable.has_value()) << "the watermarks of the kept account stay";
    close();
  }
  EXPECT_EQ(wordsOf(otherSession), 0u);

  // A login made elsewhere without the question (an older version, say): the run refuses.
  {
    auto& s = open(_a);
    auto settings = s.getSettings();
    settings->token = QString::fromStdString(otherSession.token);
    settings->userId = QString::fromStdString(otherSession.userId);
    settings->userEmail = other;
    s.saveSettings(settings);
    close();
  }
  const ToolRun guarded = tool({"sync", "--data-dir", _a.path(), "--service-url", _url});
  EXPECT_EQ(guarded.exitCode, 1);
  EXPECT_TRUE(guarded.err.contains("尚未确认把资料库合并到该账号")) << guarded.err.toStdString();
  EXPECT_EQ(wordsOf(otherSession), 0u);

  const ToolRun merged = loginWith(other, {"--merge"});
  ASSERT_EQ(merged.exitCode, 0) << merged.err.toStdString();
  sync(_a);
  EXPECT_GT(wordsOf(otherSession), 0u);
  // And back: the first account is now the other one.
  EXPECT_EQ(loginWith(kEmail, {}).exitCode, 3);
}

// Two data folders on one machine are one device to the service: logging
// the second in ends the first folder's login, and the first says so.
TEST_F(TwoDevicesTest, ASecondDataFolderLoggedInOnThisMachineSaysTheLoginMovedThere) {
  login(_a);
  sync(_a);
  login(_b);
  const ToolRun r = tool({"sync", "--data-dir", _a.path(), "--service-url", urlOf(_a)});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("此设备已在别处重新登录（例如本机的另一个数据文件夹），这里的登录已结束，请重新登录"))
      << r.err.toStdString();
  EXPECT_FALSE(r.err.contains("登录已过期")) << r.err.toStdString();
  sync(_b);
}

// What one device makes inside a folder that another has just deleted goes
// with the folder: on the device, on the service and on every other device.
TEST_F(TwoSyncedDevicesTest, AFileImportedIntoAFolderDeletedElsewhereGoesWithIt) {
  edit(_a, [](StorageService& s) { s.deleteFolder("F3"); });
  sync(_a);
  edit(_b, [](StorageService& s) {
    s.addAudioFile(makeFile("late", "F3", AppDateUtils::now()));
    s.addSentences({makeSentence("s_late", "late", AppDateUtils::now())});
  });
  sync(_b);
  sync(_a);
  sync(_b);
  for (const TempDir* device : {&_a, &_b}) {
    const Snapshot snap = snapshot(*device);
    EXPECT_FALSE(contains(snap, "folders", "\"F3\""));
    EXPECT_FALSE(contains(snap, "audio_files", "\"late\""));
    EXPECT_FALSE(contains(snap, "sentences", "\"s_late\""));
  }
  EXPECT_EQ(snapshot(_a), snapshot(_b));
  // A device that logs in now gets nothing of it either.
  const svc::Login third = svc::loginAs(serviceOf(_b), kEmail.toStdString(), "PC-03 (Linux)", std::string("third"));
  svc::ApiSession session(serviceOf(_b), third.token);
  for (const char* table : {"audio_files", "sentences"}) {
    const Json page = svc::bodyOf(
        session.post("/api/sync/pull", Json{{"table", table}, {"lastSyncAt", nullptr}, {"offset", 0}, {"limit", 500}}));
    for (const Json& r : page["records"]) {
      if (r["id"] == "late" || r["id"] == "s_late") EXPECT_TRUE(r["isDeleted"].get<bool>()) << r.dump();
    }
  }
}

// A rating made before this device pulled the deletion of the word's group
// keeps the rating but not the group: the word stays in "default" everywhere.
TEST_F(TwoSyncedDevicesTest, ARatingMadeBeforePullingItsGroupsDeletionKeepsTheWordInDefault) {
  edit(_a, [](StorageService& s) {
    auto w = makeWord("jump", AppDateUtils::now());
    w->groupId = "g1";
    s.addWord(w);
  });
  sync(_a);
  sync(_b);
  edit(_a, [](StorageService& s) {
    auto g = s.getGroup("g1");
    g->isDeleted = true;
    g->updatedAt = AppDateUtils::changeTime(g->updatedAt);
    g->save();
  });
  sync(_a);
  edit(_b, [](StorageService& s) {
    auto w = s.getWord("jump");
    ASSERT_TRUE(w);
    w->interval = 5;
    w->updatedAt = AppDateUtils::changeTime(w->updatedAt);
    w->save();
  });
  sync(_b);
  sync(_a);
  for (const TempDir* device : {&_a, &_b}) {
    auto& s = open(*device);
    auto w = s.getWord("jump");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->groupId, "default");
    EXPECT_EQ(w->interval, 5);
    EXPECT_FALSE(s.getGroup("g1"));
    close();
  }
  EXPECT_EQ(snapshot(_a), snapshot(_b));
}

// Older versions could mark the default group deleted, and the service
// refuses such a mark: it must not stop this device's runs at "groups".
TEST_F(TwoSyncedDevicesTest, ADeletionMarkOnTheDefaultGroupDoesNotStopTheRun) {
  edit(_a, [](StorageService& s) {
    auto g = s.getGroup("default");
    g->isDeleted = true;
    g->updatedAt = AppDateUtils::changeTime(g->updatedAt);
    g->save();
    s.addWord(makeWord("after", AppDateUtils::now()));
  });
  sync(_a);  // succeeds
  EXPECT_EQ(tool({"sync", "--full", "--data-dir", _a.path(), "--service-url", urlOf(_a)}).exitCode, 0);
  sync(_b);
  EXPECT_TRUE(contains(snapshot(_b), "words", "\"after\""));
  EXPECT_TRUE(contains(snapshot(_b), "groups", "\"default\""));
}

// A sentence the service cannot take (a cue of 54,838 bytes from a subtitle
// file parsed by an older version) is refused alone: the rest of the run,
// the later tables included, reaches the service, and the run says so.
TEST_F(TwoSyncedDevicesTest, ARecordTheServiceRefusesDoesNotStopTheRun) {
  edit(_a, [](StorageService& s) {
    auto big = makeSentence("sbig", "a1", AppDateUtils::now());
    big->englishText = QString(54838, QLatin1Char('x'));
    s.addSentences({big, makeSentence("sok", "a1", AppDateUtils::now())});
    s.addWord(makeWord("after", AppDateUtils::now()));
  });
  const ToolRun run = tool({"sync", "--data-dir", _a.path(), "--service-url", urlOf(_a)});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains(QStringLiteral("1 条记录无法同步"))) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains(QStringLiteral("sentences sbig: 文本超过 16 KiB 的上限"))) << run.err.toStdString();
  const Json counts = Json::parse(run.out.toStdString());
  EXPECT_EQ(counts["push_words"], 1);
  sync(_b);
  const Snapshot b = snapshot(_b);
  EXPECT_TRUE(contains(b, "words", "\"after\""));
  EXPECT_TRUE(contains(b, "sentences", "\"sok\""));
  EXPECT_FALSE(contains(b, "sentences", "\"sbig\""));
  // The next run neither sends it again nor stops.
  const Json next = sync(_a);
  EXPECT_EQ(next["push_sentences"], 0);
}

// A change stamped by a clock far ahead before the device ever talked to the
// service is refused as such, stamped again in the service's time and taken
// in the same run; a later rating elsewhere then wins as it should.
TEST_F(TwoSyncedDevicesTest, AChangeStampedFarAheadIsStampedAgainInTheServicesTime) {
  edit(_a, [](StorageService& s) {
    auto w = s.getWord("walk");
    w->interval = 9;
    w->updatedAt = DateTime::utc(2036, 1, 1);
    w->save();
  });
  const ToolRun run = tool({"sync", "--data-dir", _a.path(), "--service-url", urlOf(_a)});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_FALSE(run.err.contains(QStringLiteral("无法同步"))) << run.err.toStdString();
  sync(_b);
  const DateTime inAnHour = DateTime::fromMicros(QDateTime::currentMSecsSinceEpoch() * 1000).addSeconds(3600);
  {
    auto w = open(_b).getWord("walk");
    EXPECT_EQ(w->interval, 9);
    EXPECT_TRUE(w->updatedAt.isBefore(inAnHour)) << w->updatedAt.toIsoString().toStdString();
    close();
  }
  edit(_b, [](StorageService& s) {
    auto w = s.getWord("walk");
    w->interval = 12;
    w->updatedAt = AppDateUtils::changeTime(w->updatedAt);
    w->save();
  });
  sync(_b);
  sync(_a);
  EXPECT_EQ(open(_a).getWord("walk")->interval, 12);
  close();
  EXPECT_EQ(snapshot(_a), snapshot(_b));
}

TEST_F(TwoSyncedDevicesTest, TwoFilesOfOneNameInOneFolderKeepTheirOwnBytesOnTheOtherDevice) {
  ServiceUrl::set(_url);
  ApiClient::instance().resetConnection();
  const QByteArray lessons[] = {QByteArray("ID3 lesson one"), QByteArray("ID3 lesson two, longer")};
  {
    auto& s = open(_a);
    for (int i = 0; i < 2; ++i) {
      const QString dir = QDir(_a.path()).filePath(QStringLiteral("import%1").arg(i));
      QDir().mkpath(dir);
      const QString path = QDir(dir).filePath("01.mp3");
      writeAll(path, lessons[i]);
      const UploadResult up = await(OssService::instance().uploadAudio(path, "F1"));
      auto f = makeFile(QStringLiteral("lesson-%1").arg(i), "F1", AppDateUtils::now());
      f->fileName = "01.mp3";
      f->objectKey = up.objectKey;
      f->storageType = StorageType::internal;
      f->filePath = path;
      s.addAudioFile(f);
    }
    close();
  }
  sync(_a);
  sync(_b);
  ServiceUrl::set(urlOf(_b));
  ApiClient::instance().resetConnection();
  auto& s = open(_b);
  CloudPaths::setDocumentsDirectory(_b.path());
  QStringList paths;
  for (int i = 0; i < 2; ++i) {
    auto f = s.getAudioFile(QStringLiteral("lesson-%1").arg(i));
    ASSERT_TRUE(f && f->objectKey);
    const QString path = await(OssService::instance().downloadAudio(*f->objectKey, "F1", f->id, f->fileName));
    f->filePath = path;
    f->storageType = StorageType::internal;
    f->save();
    paths << path;
  }
  EXPECT_NE(paths[0], paths[1]);
  EXPECT_EQ(readAll(paths[0]), lessons[0]);
  EXPECT_EQ(readAll(paths[1]), lessons[1]);
  // Deleting lesson two leaves lesson one its only copy.
  s.deleteAudioFile("lesson-1");
  EXPECT_TRUE(QFile::exists(paths[0]));
  EXPECT_FALSE(QFile::exists(paths[1]));
  close();
}

}  // namespace
}  // namespace sonavi::test
