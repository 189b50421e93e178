// The player's cloud flows against the reference service on loopback:
// recognition of an uploaded file and a word added with its dictionary entry.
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
  void SetUp() override {
    PlayerTest::SetUp();
    _service = std::make_unique<service::test::ServiceProcess>(
        _serviceDir.path(), std::vector<std::string>{"--dev", "--recogniser", "fixture", "--asr-delay-ms", "0"});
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
  await(page.cloudAsrRecognizeFlow());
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

TEST_F(PlayerCloudTest, AWordAddedWithItsMeaningCarriesTheDictionaryEntry) {
  auto file = addLocalFile(QStringLiteral("talk.mp3"));
  addTimed(file->id, "s_hello", 0, 1000, "(Hello) there!");
  auto& page = openLoaded(file->id);
  page.openDetail(0);
  _host.dialogAnswers = {QStringLiteral("add_with_meaning")};
  await(page.onWordTap(QStringLiteral("Hello"), QStringLiteral("s_hello")));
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
