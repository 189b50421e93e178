// The review tab's deck export: the scope sheet's choices, the save dialog,
// the progress, the closing feedback, and the export running to its end
// when the screen closes under it.
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QUrl>

#include "review_screen_fixture.h"

namespace sonavi::test {
namespace {

// Adds real audio and scripted dialog answers to the review screen fixture.
class DeckExportTest : public ReviewScreenTest {
 protected:
  // A real file of spoken English, so the clips are cut by the encoder.
  void addSpokenFile(const QString& id) {
    // Only the record is made here. The bytes are written below, to the path that the record
    // names.
    auto file = addAudioFile(id, false);
    const QString wav = _dir.file(id + QStringLiteral(".wav"));
    // The test needs espeak-ng and sox on the machine. QProcess::execute returns a negative code
    // when a program cannot start, so a missing tool fails here and not later in the export.
    ASSERT_EQ(QProcess::execute(QStringLiteral("espeak-ng"),
                                {QStringLiteral("-w"), wav, QStringLiteral("one two three four five six seven")}),
              0);
    ASSERT_EQ(QProcess::execute(QStringLiteral("sox"), {wav, file->filePath}), 0);
  }
  // The answers are queued in the order in which the dialogs open: the scope first, then the path.
  // The file dialog's answer is a list of URLs, even for one file.
  void answerScopeAndPath(const QVariantMap& scope, const QString& path) {
    _host.dialogAnswers.push_back(scope);
    _host.dialogAnswers.push_back(QVariantList{QUrl::fromLocalFile(path)});
  }
  // The export part belongs to the screen state, so this must not be called after _state has been
  // reset.
  ReviewDeckExport& part() { return *_state->deckExport(); }
};

TEST_F(DeckExportTest, TheScopeSheetListsThePoolTheGroupsAndTheFoldersWithTheirCounts) {
  addSpokenFile(QStringLiteral("file-1"));
  addSentence(QStringLiteral("s1"), 0, 600);
  addSentence(QStringLiteral("s2"), 600, 1200, QStringLiteral("default"));
  addWord(QStringLiteral("apple"));
  auto folder = std::make_shared<Folder>();
  // The id must match the folder that addAudioFile gives its files, since the folder's sentences
  // are counted through their audio file.
  folder->id = QStringLiteral("folder-1");
  folder->name = QStringLiteral("新概念");
  folder->createdAt = _clock->now();
  storage().addFolder(folder);

  const QVariantList choices = ReviewDeckExport::scopeChoices();
  ASSERT_EQ(choices.size(), 3);
  const auto row = [&](int i, const char* key) { return choices[i].toMap().value(QString::fromLatin1(key)).toString(); };
  EXPECT_EQ(row(0, "label"), QStringLiteral("全部复习池"));
  EXPECT_EQ(row(0, "subtitle"), QStringLiteral("句子: 2 | 单词: 1"));
  EXPECT_EQ(row(1, "label"), QStringLiteral("分组：默认分组"));
  EXPECT_EQ(row(1, "kind"), QStringLiteral("group"));
  EXPECT_EQ(row(2, "label"), QStringLiteral("目录：新概念"));
  EXPECT_EQ(row(2, "subtitle"), QStringLiteral("句子: 2")) << "a folder's deck holds its sentences only";
  EXPECT_EQ(row(2, "id"), QStringLiteral("folder-1"));
}

// Of the three sentences two have audio on disk, so the progress runs to 2/2 while the deck still
// gets four cards, the word included.
TEST_F(DeckExportTest, ExportingShowsProgressAndEndsWithTheCountsAndTheAudioLeftOut) {
  addSpokenFile(QStringLiteral("file-1"));
  addAudioFile(QStringLiteral("file-away"), false);  // not on this device
  addSentence(QStringLiteral("s1"), 0, 600);
  addSentence(QStringLiteral("s2"), 600, 1200);
  addSentence(QStringLiteral("s3"), 0, 500, QStringLiteral("default"), QStringLiteral("file-away"));
  addWord(QStringLiteral("apple"));
  const QString out = _dir.file(QStringLiteral("mine"));  // the dialog's name without the extension
  answerScopeAndPath({{QStringLiteral("kind"), QStringLiteral("all")}, {QStringLiteral("id"), QString()}}, out);

  QStringList statuses;
  // The status text is replaced as the export goes on, so it is collected at each signal instead
  // of being read at the end.
  QObject::connect(&part(), &ReviewDeckExport::exportChanged, [&] { statuses << part().status(); });
  await(part().exportFlow());

  ASSERT_EQ(_host.dialogs.size(), 2u);
  EXPECT_EQ(_host.dialogs[0].dialog, QStringLiteral("AnkiExportDialog"));
  EXPECT_EQ(_host.dialogs[1].dialog, QStringLiteral("FilePickerDialog"));
  EXPECT_TRUE(_host.dialogs[1].arguments.value(QStringLiteral("save")).toBool());
  EXPECT_TRUE(_host.dialogs[1].arguments.value(QStringLiteral("selectedFile")).toUrl().toLocalFile().endsWith(
      QStringLiteral("/Sonavi 复习池.apkg")));
  // The chosen name had no extension, so the export added .apkg itself. The snack bar shows the
  // completed name too.
  EXPECT_TRUE(QFileInfo(out + QStringLiteral(".apkg")).size() > 0);
  EXPECT_TRUE(statuses.contains(QStringLiteral("正在导出 Anki 卡组：截取音频 0/2")));
  EXPECT_TRUE(statuses.contains(QStringLiteral("正在导出 Anki 卡组：截取音频 2/2")));
  EXPECT_FALSE(part().running());
  ASSERT_EQ(_host.snackBars.size(), 1u);
  EXPECT_EQ(_host.snackBars[0].first, QStringLiteral("已导出 4 张卡片（3 个句子，1 个单词）到 mine.apkg"));
  ASSERT_EQ(_host.confirms.size(), 1u);
  EXPECT_EQ(_host.confirms[0].title, QStringLiteral("部分卡片没有音频"));
  EXPECT_TRUE(_host.confirms[0].message.contains(QStringLiteral("1 个句子的音频文件不在本机")));
}

// Both flows run on one host, so the dialog counts add up: one after the first flow and two after
// the second.
TEST_F(DeckExportTest, NothingIsAskedOrWrittenForAnEmptyScopeOrACancelledDialog) {
  // Cancelled scope sheet.
  await(part().exportFlow());
  EXPECT_EQ(_host.dialogs.size(), 1u);
  // An empty pool: a snack bar, and no save dialog.
  _host.dialogAnswers.push_back(QVariantMap{{QStringLiteral("kind"), QStringLiteral("all")}});
  await(part().exportFlow());
  EXPECT_EQ(_host.dialogs.size(), 2u);
  ASSERT_EQ(_host.snackBars.size(), 1u);
  EXPECT_EQ(_host.snackBars[0].first, QStringLiteral("没有可导出的卡片：所选范围的复习池是空的"));
}

// The export must outlive its screen and still finish the file, but stay silent.
TEST_F(DeckExportTest, TheDeckIsWrittenWhenTheScreenClosesDuringTheExport) {
  addSpokenFile(QStringLiteral("file-1"));
  // Six clips of 250 ms, spaced 300 ms apart, give the encoder enough work for the screen to be
  // closed before it is done.
  for (int i = 0; i < 6; ++i) addSentence(QStringLiteral("s%1").arg(i), i * 300.0, i * 300.0 + 250.0);
  const QString out = _dir.file(QStringLiteral("closed.apkg"));
  answerScopeAndPath({{QStringLiteral("kind"), QStringLiteral("all")}}, out);
  part().exportDeck();
  // Without this wait the screen could close before the export had begun, and the test would cover
  // a different case.
  ASSERT_TRUE(QTest::qWaitFor([&] { return part().running(); }, 5000));
  _state.reset();
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(out).size() > 0; }, 30000));
  // The .part name must not remain beside the finished deck.
  EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral(".part")));
  // Gives late events a chance to arrive, since an empty list checked at once would prove little.
  spin(50);
  EXPECT_TRUE(_host.snackBars.empty()) << "no feedback after the screen closed";
}

}  // namespace
}  // namespace sonavi::test
