// sonavi-tool's learning-data commands refuse, changing nothing, when the
// word or folder is not there, when the arguments are wrong, and while the
// app holds the data folder.
#include <gtest/gtest.h>

#include "data_tool_fixture.h"
#include "services/review/review_algorithm.h"

namespace sonavi {
namespace {

using test::ToolRun;

// Seeds a data folder with one live and one removed word, and one live and one deleted folder,
// then runs commands that must fail and checks that the data stays as it was. The first test
// compares the bytes of five boxes before and after a table of bad calls; the second keeps the
// folder open while the tool runs. Exit code 1 means that the data or the running app stands in
// the way, 2 that the arguments are wrong in themselves. Messages are expected on standard error,
// with standard output empty.
class DataToolRefusalTest : public test::DataToolTest {
 protected:
  void SetUp() override {
    DataToolTest::SetUp();
    storage().addWord(ReviewAlgorithm::createNewWord("run", "default"));
    storage().addWord(ReviewAlgorithm::createNewWord("gone", "default"));
    // "gone" was stored and then removed, while "walk" never existed; the table expects the same
    // message for both. The folders f-gone and f9 form the same pair.
    storage().removeWordFromReviewPool("gone");
    for (const char* id : {"f1", "f-gone"}) {
      auto f = std::make_shared<Folder>();
      f->id = id;
      f->name = "晨读";
      storage().addFolder(f);
    }
    storage().deleteFolder("f-gone");
  }
  // The bytes of the boxes the commands change.
  std::vector<QByteArray> learningData() {
    // The boxes are closed while their files are read, and opened again so that storage() can be
    // used afterwards.
    _hive->closeAll();
    std::vector<QByteArray> bytes;
    for (const char* box : {"words", "review_history", "folders", "audio_files", "playback_states"}) {
      bytes.push_back(test::readAll(_dir.file(QString::fromLatin1(box) + ".box")));
    }
    reopen();
    return bytes;
  }
};

TEST_F(DataToolRefusalTest, MissingItemsAndWrongArgumentsChangeNothing) {
  const auto data = learningData();
  struct Case {
    QStringList args;
    int exitCode;
    const char* err;
  };
  // 0 and 5 lie just outside the accepted ratings 1 to 4. "RUN" is refused under the name "run",
  // so the check for an existing word works on the lower-case form.
  const Case cases[] = {
      {{"word", "rate", "walk", "3"}, 1, "单词 \"walk\" 不在复习池中"},
      {{"word", "rate", "gone", "3"}, 1, "单词 \"gone\" 不在复习池中"},
      {{"word", "remove", "walk"}, 1, "单词 \"walk\" 不在复习池中"},
      {{"word", "remove", "gone"}, 1, "单词 \"gone\" 不在复习池中"},
      {{"word", "add", "RUN"}, 1, "\"run\" 已在单词本中"},
      {{"folder", "rename", "f9", "新名"}, 1, "目录不存在: f9"},
      {{"folder", "rename", "f-gone", "新名"}, 1, "目录不存在: f-gone"},
      {{"folder", "delete", "f9"}, 1, "目录不存在: f9"},
      {{"folder", "delete", "f-gone"}, 1, "目录不存在: f-gone"},
      {{"word", "rate", "run", "5"}, 2, "评分必须是 1、2、3 或 4"},
      {{"word", "rate", "run", "0"}, 2, "评分必须是 1、2、3 或 4"},
      {{"word", "rate", "run", "good"}, 2, "评分必须是 1、2、3 或 4"},
      {{"word", "rate", "run"}, 2, "usage: sonavi-tool word rate WORD 1|2|3|4"},
      {{"word", "add"}, 2, "usage: sonavi-tool word add WORD"},
      {{"word", "add", "  "}, 2, "WORD is empty"},
      {{"word", "add", "run", "--meaning"}, 2, "--meaning needs a value"},
      {{"word", "remove", "run", "--full"}, 2, "unknown option --full"},
      {{"folder", "add", ""}, 2, "NAME is empty"},
      {{"folder", "add", "a", "b"}, 2, "usage: sonavi-tool folder add NAME"},
      {{"folder", "rename", "f1", ""}, 2, "NAME is empty"},
      {{"folder", "delete"}, 2, "usage: sonavi-tool folder delete ID"},
  };
  for (const Case& c : cases) {
    const ToolRun r = change(c.args);
    const std::string what = c.args.join(' ').toStdString();
    EXPECT_EQ(r.exitCode, c.exitCode) << what << "\n" << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << what << "\n" << r.err;
    EXPECT_TRUE(r.out.empty()) << what << "\n" << r.out;
  }
  // One comparison covers the whole table, so a failure here does not tell which row wrote
  // something.
  EXPECT_EQ(learningData(), data);
}

TEST_F(DataToolRefusalTest, EveryChangeWaitsWhileTheAppHoldsTheFolder) {
  // The fixture holds the folder open, as the running app does.
  const QStringList commands[] = {
      {"word", "add", "walk"},          {"word", "rate", "run", "3"},  {"word", "remove", "run"},
      {"folder", "add", "精听"},        {"folder", "rename", "f1", "新名"}, {"folder", "delete", "f1"},
  };
  for (QStringList args : commands) {
    const std::string what = args.join(' ').toStdString();
    args << "--data-dir" << _dir.path();
    // runTool() is called directly because change() would close the folder first, and the command
    // would then go through.
    const ToolRun r = test::runTool(args);
    EXPECT_EQ(r.exitCode, 1) << what;
    EXPECT_NE(r.err.find("数据目录正在被 Sonavi 使用，请先关闭应用"), std::string::npos) << what << "\n" << r.err;
    EXPECT_TRUE(r.out.empty()) << what;
  }
  reopen();
  EXPECT_FALSE(storage().getWord("walk"));
  EXPECT_FALSE(storage().getWord("run")->isDeleted);
  EXPECT_EQ(storage().getWord("run")->interval, 0);
  EXPECT_TRUE(storage().getReviewHistoryByItem("word", "run").empty());
  // f-gone is not counted, so a folder add that got through would give 2 here and a delete would
  // give 0.
  ASSERT_EQ(storage().getAllFolders().size(), 1u);
  EXPECT_EQ(storage().getFolder("f1")->name, "晨读");
}

}  // namespace
}  // namespace sonavi
