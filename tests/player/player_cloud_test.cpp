// The player's cloud flows against the reference service on loopback:
// recognition of an uploaded file (a fixed transcript, and real speech recognised
// by the service's Whisper recogniser) and a word added with its dictionary entry.
#include <QFileInfo>
#include <QRegularExpression>
#include <nlohmann/json.hpp>

#include "player_cloud_fixture.h"
#include "services/cloud/oss_service.h"
#include "services/storage/storage_service.h"

namespace sonavi {
namespace {

using test::await;
using test::PlayerCloudTest;
using test::PlayerSpeechTest;
using test::runs;

TEST_F(PlayerCloudTest, RecognitionOfTheUploadedFileReplacesItsSentences) {
  auto file = addLocalFile(QStringLiteral("talk.mp3"));
  addTimed(file->id, "old", 0, 1000, "Old line");
  const QString path = file->filePath;
  const QString folderId = _folder->id;
  file->objectKey = await(OssService::instance().uploadAudio(path, folderId)).objectKey;
  storage().addAudioFile(file);

  auto& page = openLoaded(file->id);
  _host.confirmAnswers = {true};
  await(page.sources()->cloudAsrRecogniseFlow());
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
  await(page.sources()->cloudAsrRecogniseFlow());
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
  // Each sentence is the one said at its place. The tests' tiny model may get one word wrong (under
  // AddressSanitizer, on four cores, it heard "raiding" for "raining"), not more.
  const auto wordsHeard = [](const QString& heard, const QString& said) {
    const auto split = [](const QString& text) {
      return text.toLower().remove(QRegularExpression(QStringLiteral("[^a-z ]"))).split(' ', Qt::SkipEmptyParts);
    };
    const QStringList heardWords = split(heard);
    qsizetype found = 0;
    for (const QString& word : split(said)) found += heardWords.contains(word) ? 1 : 0;
    return found;
  };
  EXPECT_GE(wordsHeard(page.sentences()[0]->englishText, QStringLiteral("It has been raining all week.")), 5)
      << page.sentences()[0]->englishText.toStdString();
  EXPECT_GE(wordsHeard(page.sentences()[1]->englishText, QStringLiteral("They are planning a trip to the mountains.")),
            7)
      << page.sentences()[1]->englishText.toStdString();
}

// The dialog says what the recognition costs before the learner confirms, and
// while it runs the player shows how far the service is.
class PlayerPacedCloudTest : public PlayerCloudTest {
 protected:
  // The fixture recogniser works 0.7 s on each second of audio and says how far it is.
  std::vector<std::string> serviceArgs() const override {
    return {"--dev", "--recogniser", "fixture", "--asr-delay-ms", "0", "--asr-fixture-pace-ms", "700"};
  }
};

TEST_F(PlayerPacedCloudTest, TheDialogTellsTheCostAndThePlayerTheServicesProgress) {
  auto file = addLocalFile(QStringLiteral("talk.wav"));
  ASSERT_TRUE(runs("sox", {"-D", "-n", "-r", "16000", "-c", "1", "-b", "16", file->filePath, "trim", "0", "7"}));
  // The length stored with the file is whole seconds (here one short): the loaded player's counts,
  // as the service charges by the decoded 7 s (2 points, not 1).
  file->duration = 6;
  _player->durationOnLoad = Micros(7'000'000);
  file->objectKey = await(OssService::instance().uploadAudio(file->filePath, _folder->id)).objectKey;
  storage().addAudioFile(file);

  auto& page = openLoaded(file->id);
  QStringList shown;
  QObject::connect(page.sources(), &PlayerSources::recognitionChanged, page.sources(), [&] {
    const QString progress = page.sources()->recognitionProgress();
    if (!progress.isEmpty() && (shown.isEmpty() || shown.back() != progress)) shown << progress;
  });
  _host.confirmAnswers = {true};
  await(page.sources()->cloudAsrRecogniseFlow());
  ASSERT_EQ(confirmTitles(), QStringList{"云端音频识别"});
  // The dialog's texts as they were, and the cost under them.
  EXPECT_EQ(_host.confirms.at(0).message,
            "是否对该音频进行云端语音识别？\n识别结果将替换现有句子。\n预计消耗 2 点（每 6 秒音频 1 点）。");
  EXPECT_EQ(snackTexts(), QStringList{"识别完成，共 5 个句子"});
  // The first query comes 3 s after the start, when 3 of the 7 s are done (4.9 s in all).
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^已识别 [1-5] 秒 / 共 7 秒$")).match(shown.front()).hasMatch())
      << shown.join(" | ").toStdString();
  EXPECT_EQ(page.sources()->recognitionProgress(), QString());
}

// The service charges one point per started 6 s of the decoded audio, at least one: the line counts
// from the length in milliseconds, so a file just past a boundary costs what the service takes.
TEST(RecognitionCostLine, CountsAsTheServiceCharges) {
  struct Case {
    std::int64_t ms;
    QString line;
  };
  const std::vector<Case> cases = {
      {0, "识别按音频时长扣点：每 6 秒音频消耗 1 点。"},
      {1, "预计消耗 1 点（每 6 秒音频 1 点）。"},
      {999, "预计消耗 1 点（每 6 秒音频 1 点）。"},
      {5999, "预计消耗 1 点（每 6 秒音频 1 点）。"},
      {6000, "预计消耗 1 点（每 6 秒音频 1 点）。"},
      {6001, "预计消耗 2 点（每 6 秒音频 1 点）。"},
      {6400, "预计消耗 2 点（每 6 秒音频 1 点）。"},
      {12000, "预计消耗 2 点（每 6 秒音频 1 点）。"},
      {12001, "预计消耗 3 点（每 6 秒音频 1 点）。"},
      {125000, "预计消耗 21 点（每 6 秒音频 1 点）。"},
      {126000, "预计消耗 21 点（每 6 秒音频 1 点）。"},
      {126001, "预计消耗 22 点（每 6 秒音频 1 点）。"},
  };
  for (const Case& c : cases) EXPECT_EQ(PlayerSources::costLine(c.ms), c.line) << c.ms;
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
