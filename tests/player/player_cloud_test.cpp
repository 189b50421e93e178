// The player's cloud flows against the reference service on loopback:
// recognition of an uploaded file (a fixed transcript, and real speech recognised
// by the service's Whisper recogniser) and a word added with its dictionary entry.
#include <QFileInfo>
#include <QProcess>
#include <nlohmann/json.hpp>

#include "player_fixture.h"
#include "service_process.h"
#include "services/cloud/api_client.h"
#include "services/cloud/auth_service.h"
#include "services/cloud/ecdict_service.h"
#include "services/cloud/oss_service.h"
#include "services/cloud/service_url.h"
#include "services/storage/storage_service.h"

namespace sonavi {
namespace {

using test::await;
using test::PlayerTest;

class PlayerCloudTest : public PlayerTest {
 protected:
  virtual std::vector<std::string> serviceArgs() const {
    return {"--dev", "--recogniser", "fixture", "--asr-delay-ms", "0"};
  }
  void SetUp() override {
    PlayerTest::SetUp();
    _service = std::make_unique<service::test::ServiceProcess>(_serviceDir.path(), serviceArgs());
    const QString url = QString::fromStdString(_service->baseUrl());
    ServiceUrl::set(url);
    ApiClient::instance().resetConnection();
    EcdictService::instance().http().setBaseUrl(url);
    const QString email = QStringLiteral("listener@example.com");
    await(AuthService::instance().sendCode(email));
    const QString code = QString::fromStdString(_service->waitForCode(email.toStdString()));
    await(AuthService::instance().login(email, code, QStringLiteral("desk-7 (Linux)")));
    ASSERT_TRUE(AuthService::instance().isLoggedIn());
  }
  void TearDown() override {
    PlayerTest::TearDown();
    _service.reset();
  }
  service::test::TempDir _serviceDir;
  std::unique_ptr<service::test::ServiceProcess> _service;
};

TEST_F(PlayerCloudTest, RecognitionOfTheUploadedFileReplacesItsSentences) {
  auto file = addLocalFile(QStringLiteral("talk.mp3"));
  addTimed(file->id, "old", 0, 1000, "Old line");
  const QString path = file->filePath;
  const QString folderId = _folder->id;
  file->objectKey = await(OssService::instance().uploadAudio(path, folderId)).objectKey;
  storage().addAudioFile(file);

  auto& page = openLoaded(file->id);
  _host.confirmAnswers = {true};
  await(page.sources()->cloudAsrRecognizeFlow());
  ASSERT_EQ(confirmTitles(), QStringList{"云端音频识别"});
  EXPECT_EQ(snackTexts(), QStringList{"识别完成，共 5 个句子"});
  ASSERT_EQ(page.sentences().size(), 5u);
  EXPECT_EQ(page.sentences()[0]->englishText, "Good morning, everyone.");
  EXPECT_EQ(page.sentences()[0]->chineseText, "大家早上好。");
  EXPECT_EQ(storage().getSentencesByAudio(file->id).size(), 5u);
  EXPECT_TRUE(storage().getAudioFile(file->id)->isProcessed);
  position(5000);
  EXPECT_EQ(page.currentSentenceIndex(), 2);
}

// Real speech: the recognised sentences come with their words' times, and the app stores them.
class PlayerSpeechTest : public PlayerCloudTest {
 protected:
  std::vector<std::string> serviceArgs() const override {
    return {"--dev", "--recogniser", "whisper", "--asr-model", "tiny", "--asr-threads", "2"};
  }
};

bool runs(const QString& program, const QStringList& args) {
  QProcess process;
  process.start(program, args);
  return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

TEST_F(PlayerSpeechTest, RecognisedSentencesKeepTheirWordTimes) {
  auto file = addLocalFile(QStringLiteral("talk.mp3"));
  const QString dir = QFileInfo(file->filePath).absolutePath();
  const QString first = dir + "/one.wav", second = dir + "/two.wav", pause = dir + "/pause.wav";
  ASSERT_TRUE(runs("espeak-ng", {"-v", "en-us+klatt", "-s", "150", "-w", first, "It has been raining all week."}));
  ASSERT_TRUE(
      runs("espeak-ng", {"-v", "en-us+klatt", "-s", "150", "-w", second, "They are planning a trip to the mountains."}));
  ASSERT_TRUE(runs("sox", {"-D", "-n", "-r", "22050", "-c", "1", "-b", "16", pause, "trim", "0", "1.5"}));
  ASSERT_TRUE(runs("sox", {"-D", first, pause, second, file->filePath}));
  file->objectKey = await(OssService::instance().uploadAudio(file->filePath, _folder->id)).objectKey;
  storage().addAudioFile(file);

  auto& page = openLoaded(file->id);
  _host.confirmAnswers = {true};
  await(page.sources()->cloudAsrRecognizeFlow());
  EXPECT_EQ(snackTexts(), QStringList{"识别完成，共 2 个句子"});
  const auto stored = storage().getSentencesByAudio(file->id);
  ASSERT_EQ(stored.size(), 2u);
  for (const auto& sentence : stored) {
    SCOPED_TRACE(sentence->englishText.toStdString());
    ASSERT_TRUE(sentence->wordTimes.has_value());
    const auto words = nlohmann::ordered_json::parse(sentence->wordTimes->toStdString());
    ASSERT_GE(words.size(), 5u);
    EXPECT_EQ(words.front().at("startTime").get<double>(), sentence->startTime);
    EXPECT_EQ(words.back().at("endTime").get<double>(), sentence->endTime);
    for (const auto& w : words) EXPECT_LE(w.at("startTime").get<double>(), w.at("endTime").get<double>());
  }
  ASSERT_EQ(page.sentences().size(), 2u);
  // The tests' tiny model may get a word wrong, not these.
  EXPECT_TRUE(page.sentences()[0]->englishText.contains(QStringLiteral("raining")))
      << page.sentences()[0]->englishText.toStdString();
  EXPECT_TRUE(page.sentences()[1]->englishText.contains(QStringLiteral("mountains")))
      << page.sentences()[1]->englishText.toStdString();
}

TEST_F(PlayerCloudTest, AWordAddedWithItsMeaningCarriesTheDictionaryEntry) {
  auto file = addLocalFile(QStringLiteral("talk.mp3"));
  addTimed(file->id, "s_hello", 0, 1000, "(Hello) there!");
  auto& page = openLoaded(file->id);
  page.capture()->openDetail(0);
  _host.dialogAnswers = {QStringLiteral("add_with_meaning")};
  await(page.capture()->onWordTap(QStringLiteral("Hello"), QStringLiteral("s_hello")));
  EXPECT_TRUE(_host.dialogs.at(0).arguments.value("loggedIn").toBool());
  const auto word = storage().getWord("hello");
  ASSERT_TRUE(word);
  ASSERT_TRUE(word->meaning);
  const auto entry = nlohmann::ordered_json::parse(word->meaning->toStdString());
  EXPECT_EQ(entry.at("word"), "hello");
  EXPECT_NE(entry.at("translation").get<std::string>().find("你好"), std::string::npos);
  EXPECT_EQ(storage().getByWord("hello").size(), 1u);
}

}  // namespace
}  // namespace sonavi
