/*
 * Runs the page that lists one folder's audio files through whole user flows: importing audio and
 * subtitles, reordering, deleting, renaming, checking local copies and playing. A test queues
 * answers in the fake picker and dialog host, awaits a flow, then compares what was shown with
 * what storage, the providers and the disk now hold. The base fixture supplies the storage,
 * providers, fakes and temporary directory that the page and the test share. Answers are used up
 * in order, so each queue has to match the sequence of questions the flow asks. Two plain tests
 * check path and sentence building without a page, and the last ones watch the row model's signals
 * for needless redraws.
 */
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QUrl>

#include "library_fixture.h"
#include "models/group.h"
#include "models/review_history.h"
#include "screens/library/file_list_page.h"
#include "services/audio/audio_import.h"
#include "services/subtitles/subtitle_import.h"

namespace sonavi {
namespace {

using test::await;
using test::LibraryTest;

// Gives each test one folder named 晨读 and a page already showing it. The page refers to the base
// fixture's fakes and providers by plain pointer, so it must not outlive them.
class FileListPageTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    _folder = addFolder(QStringLiteral("晨读"));
    _page = makePage();
  }
  // The page goes first, while the providers and hosts it points to still exist; the base class
  // may then take its own state down.
  void TearDown() override {
    _page.reset();
    LibraryTest::TearDown();
  }
  // Wires a page the way the tests need it, with no transfer set. The folder id comes last, when
  // the page already has its providers to look the folder up in.
  std::unique_ptr<FileListPageState> makePage() {
    auto page = std::make_unique<FileListPageState>();
    page->setDialogHost(&_host);
    page->setScaffold(&_scaffold);
    page->setFilePicker(&_picker);
    page->setFolderProvider(_folders.get());
    page->setAudioProvider(_audio.get());
    page->setFolderId(_folder->id);
    return page;
  }
  // Keeps the texts in the order they were shown and drops the durations, so a test can compare
  // the whole list at once.
  QStringList snackTexts() const {
    QStringList texts;
    for (const auto& [text, duration] : _host.snackBars) texts << text;
    return texts;
  }
  // Searches all subfolders, so a stray copy is found wherever it lies. The iterator promises no
  // order, so compare the count and not positions; a folder that does not exist gives an empty
  // list.
  QStringList filesBelow(const QString& dir) const {
    QStringList found;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) found << it.next();
    return found;
  }
  // Returns the path of the written file, ready to be queued as a picker answer.
  QString writeSubtitle(const QString& name, const QByteArray& text) { return outsideFile(name, text); }

  std::shared_ptr<Folder> _folder;
  std::unique_ptr<FileListPageState> _page;
};

// ----- audio import -----

TEST_F(FileListPageTest, ImportCopiesEveryPickedFileAndRecordsThePlayableOnes) {
  const QString a = outsideFile("a.mp3");
  const QString bad = outsideFile("broken.wav");
  const QString c = outsideFile("c.m4a");
  // The copy's path is only known once made: refuse any path ending in broken.wav.
  registerAudioPlayerBackend([] {
    // Stands in for a player that cannot decode one file. The check can go by the ending because a
    // copy keeps the picked name after its prefix. As this is a coroutine, the throw is stored in
    // the task and reaches the importer when it awaits the load.
    struct Refusing : test::FakeAudioPlayer {
      QCoro::Task<std::optional<Micros>> loadSource(std::vector<AudioSourceItem> items, int index) override {
        if (items.at(static_cast<std::size_t>(index)).filePath.endsWith("broken.wav")) {
          throw AudioPlayerError("无法加载音频: unrecognized file format");
        }
        // The items are moved away only here, after the check above has read the path.
        co_return co_await test::FakeAudioPlayer::loadSource(std::move(items), index);
      }
    };
    auto player = std::make_unique<Refusing>();
    // 125.9 seconds in microseconds: cutting off the fraction gives the 125 expected below, while
    // rounding to nearest would give 126.
    player->durationOnLoad = Micros(125'900'000);
    return std::unique_ptr<AudioPlayer>(std::move(player));
  });
  const QString empty = outsideFile("empty.mp3", QByteArray());
  // One inner list answers one opening of the picker. The two bad files stand between the good
  // ones, so the import has to carry on after a failure, and a gap in the sort order would show.
  _picker.answers = {{a, bad, empty, c}};
  test::LogCapture log;

  await(_page->importAudioFlow());

  ASSERT_EQ(_picker.requests.size(), 1u);
  EXPECT_TRUE(_picker.requests[0].multiple);
  EXPECT_EQ(_picker.requests[0].extensions, (QStringList{"mp3", "m4a", "wav", "aac"}));
  const QString target = _dir.path() + "/sync/晨读";
  // The copy of the file that is not audio is removed; the empty one is never copied.
  EXPECT_EQ(filesBelow(target).size(), 2);
  const auto files = _audio->getAudioFiles(_folder->id);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0]->fileName, "a.mp3");
  EXPECT_EQ(files[1]->fileName, "c.m4a");
  EXPECT_EQ(files[0]->sortOrder, 0);
  // Sort orders count the files imported, not the files picked: c.m4a was fourth in the selection
  // but becomes number 1.
  EXPECT_EQ(files[1]->sortOrder, 1);
  EXPECT_EQ(files[0]->duration, 125);  // whole seconds, rounded toward zero
  EXPECT_EQ(files[0]->storageType, StorageType::external);
  // Only the ending is compared, because the copy's name starts with a number that differs from
  // run to run.
  EXPECT_TRUE(QFileInfo(files[0]->filePath).fileName().endsWith("_a.mp3"));
  EXPECT_EQ(QFileInfo(files[0]->filePath).absolutePath(), target);
  EXPECT_EQ(test::readAll(files[0]->filePath), "ID3 audio");
  EXPECT_EQ(snackTexts(), QStringList{"成功导入 2 个音频文件"});
  // The log keeps the player's own error text, while the dialog below gives the user a plain
  // reason.
  EXPECT_TRUE(log.contains("导入失败: broken.wav, 错误: 无法加载音频"));
  // Each file left out is named with its reason.
  ASSERT_EQ(_host.confirms.size(), 1u);
  EXPECT_EQ(_host.confirms[0].title, "导入失败");
  EXPECT_EQ(_host.confirms[0].message,
            "以下文件未能导入：\nbroken.wav：不是可播放的音频文件\nempty.mp3：文件为空");
  EXPECT_FALSE(_page->isImporting());
  EXPECT_EQ(_page->rows().size(), 2);
}

// A folder name made of parent steps must not lead the copy out of the sync folder. Each slash
// becomes an underscore and the dots stay, so ../../escape turns into the single folder
// .._.._escape.
TEST_F(FileListPageTest, ImportKeepsHostileNamesInsideTheFolder) {
  _folder->name = QStringLiteral("../../escape");
  // Adds the folder again under the same id, so that the changed name is the stored one.
  storage().addFolder(_folder);
  _picker.answers = {{outsideFile("x.mp3")}};
  await(_page->importAudioFlow());
  const auto files = _audio->getAudioFiles(_folder->id);
  ASSERT_EQ(files.size(), 1u);
  // Both sides are made canonical, since the temporary directory may itself be reached through a
  // symbolic link. The slash added in the comparison keeps a sibling whose name merely begins with
  // sync from passing. A copy that does not exist has an empty canonical path and fails the check.
  const QString syncRoot = QFileInfo(_dir.path() + "/sync").canonicalFilePath();
  EXPECT_TRUE(QFileInfo(files[0]->filePath).canonicalFilePath().startsWith(syncRoot + "/"))
      << files[0]->filePath.toStdString();
  EXPECT_EQ(QFileInfo(QFileInfo(files[0]->filePath).absolutePath()).fileName(), ".._.._escape");
}

// Separators, colons and line breaks each become one underscore. Dots are replaced only when the
// name is nothing but . or .., so a..b stays as it is, and an empty name becomes an underscore
// because a path component cannot be empty.
TEST(AudioImportPaths, EachNameIsOnePathComponent) {
  const std::vector<std::pair<QString, QString>> cases = {
      {"晨读", "晨读"},     {"a/b", "a_b"},   {"a\\b", "a_b"}, {"..", "__"},   {".", "_"},
      {"", "_"},           {"../x", ".._x"}, {"C:x", "C_x"},  {"a..b", "a..b"}, {QString("a\nb"), "a_b"},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(safePathComponent(name), safe) << name.toStdString();
  // Folder and file name are cleaned separately: ../up gives .._up, and a/../b.mp3 gives
  // a_.._b.mp3 behind the number passed in. The slashes left in the result are those the two
  // functions put there.
  EXPECT_EQ(importCopyPath(importTargetFolder("/data", "../up"), 1700000000123, "a/../b.mp3"),
            "/data/sync/.._up/1700000000123_a_.._b.mp3");
}

TEST_F(FileListPageTest, CancelledPickerImportsNothing) {
  // An empty selection is how the picker reports a cancel. The flow must stop before it creates
  // the target folder, which is why sync must not exist afterwards.
  _picker.answers = {{}};
  await(_page->importAudioFlow());
  EXPECT_TRUE(_host.snackBars.empty());
  EXPECT_FALSE(QFileInfo::exists(_dir.path() + "/sync"));
}

// ----- subtitle import -----

TEST_F(FileListPageTest, SubtitleCuesBecomeSentencesWithTrimmedTexts) {
  const auto file = addFile(_folder->id, "talk.mp3");
  // The first cue has only blank text and is dropped. The second has stray spaces around both of
  // its lines, the first being taken as English and the second as Chinese. The third has one line,
  // so its Chinese text is empty.
  const QString srt = writeSubtitle("talk.srt",
                                    "1\n00:00:01,000 --> 00:00:02,000\n \n\n"
                                    "2\n00:00:03,000 --> 00:00:04,500\n  Hi there  \n 你好 \n\n"
                                    "3\n00:00:05,000 --> 00:00:06,000\nBye\n");
  _picker.answers = {{srt}};
  await(_page->importSubtitleFlow(file->id));

  ASSERT_EQ(_picker.requests.size(), 1u);
  EXPECT_FALSE(_picker.requests[0].multiple);
  EXPECT_EQ(_picker.requests[0].extensions, (QStringList{"srt", "vtt", "ssa", "ass", "sub", "lrc"}));
  const auto sentences = storage().getSentencesByAudio(file->id);
  ASSERT_EQ(sentences.size(), 2u);
  // Looking sentences up by their English text keeps the test independent of the order in which
  // storage returns them.
  std::map<QString, std::shared_ptr<Sentence>> byText;
  for (const auto& s : sentences) byText[s->englishText] = s;
  ASSERT_TRUE(byText.count("Hi there"));
  const auto hi = byText["Hi there"];
  EXPECT_EQ(hi->chineseText, "你好");
  EXPECT_TRUE(hi->id.startsWith("s_"));
  // Times are kept in milliseconds: 00:00:03,000 becomes 3000 and 00:00:04,500 becomes 4500.
  EXPECT_DOUBLE_EQ(hi->startTime, 3000.0);
  EXPECT_DOUBLE_EQ(hi->endTime, 4500.0);
  EXPECT_FALSE(hi->inReviewPool);
  EXPECT_EQ(hi->interval, 1);
  EXPECT_DOUBLE_EQ(hi->easeFactor, 2.5);
  EXPECT_EQ(hi->groupId, "default");
  EXPECT_FALSE(hi->nextReview.has_value());
  EXPECT_EQ(byText["Bye"]->chineseText, "");
  EXPECT_TRUE(storage().getAudioFile(file->id)->isProcessed);
  EXPECT_EQ(snackTexts(), QStringList{"成功导入 2 条句子"});
  // The test calls no rebuild here, so the import itself has to bring the row up to date. The
  // count appears because the import also marked the file as processed.
  EXPECT_EQ(_page->rows().at(0).toMap().value("subtitle"), "1:00 · 2 个句子");
}

TEST_F(FileListPageTest, ReplacingSentencesAsksFirstAndDeclineKeepsEverything) {
  const auto file = addFile(_folder->id, "talk.mp3");
  addSentence(file->id, "s_old_1");
  addSentence(file->id, "s_old_2");
  const QString srt = writeSubtitle("new.srt", "1\n00:00:01,000 --> 00:00:02,000\nHello\n");
  // Each call opens the picker again and takes one answer, so the same file is queued twice; the
  // first question is refused and the second accepted.
  _picker.answers = {{srt}, {srt}};
  _host.confirmAnswers = {false, true};

  await(_page->importSubtitleFlow(file->id));
  ASSERT_EQ(_host.confirms.size(), 1u);
  EXPECT_EQ(_host.confirms[0].title, "替换句子");
  EXPECT_EQ(_host.confirms[0].message, "该音频已有 2 条句子，是否用字幕替换？");
  EXPECT_EQ(_host.confirms[0].confirmText, "替换");
  EXPECT_EQ(storage().getSentencesByAudio(file->id).size(), 2u);
  // A refusal must also leave the processed flag alone, not just the sentences.
  EXPECT_FALSE(storage().getAudioFile(file->id)->isProcessed);

  await(_page->importSubtitleFlow(file->id));
  const auto now = storage().getSentencesByAudio(file->id);
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now[0]->englishText, "Hello");
  // Replaced sentences are marked deleted rather than erased: the lookup by id still finds them,
  // while the lookup by audio file no longer lists them.
  EXPECT_TRUE(storage().getSentenceById("s_old_1")->isDeleted);
}

TEST_F(FileListPageTest, SubtitleFailuresShowTheParsersTextOrTheEmptyNotice) {
  const auto file = addFile(_folder->id, "talk.mp3");
  // One answer for each of the three calls: a text file that is no subtitle, a subtitle file
  // without cues, and a cancelled picker. Only the first two may show a notice.
  _picker.answers = {{writeSubtitle("notes.txt", "hello")}, {writeSubtitle("empty.srt", "\n\n")}, {}};
  await(_page->importSubtitleFlow(file->id));
  await(_page->importSubtitleFlow(file->id));
  await(_page->importSubtitleFlow(file->id));  // cancelled: nothing
  ASSERT_EQ(_host.snackBars.size(), 2u);
  EXPECT_EQ(_host.snackBars[0].second, std::chrono::milliseconds(3000));
  EXPECT_FALSE(_host.snackBars[0].first.isEmpty());
  EXPECT_TRUE(storage().getSentencesByAudio(file->id).empty());
  EXPECT_FALSE(storage().getAudioFile(file->id)->isProcessed);
}

TEST(SentencesFromSubtitles, ABlankCueIsSkippedButKeepsItsIndex) {
  const QList<SubtitleEntry> entries = {{0, 1000, QStringLiteral("  "), std::nullopt},
                                        {1000, 2000, QStringLiteral("Hello"), QStringLiteral(" 你好 ")}};
  const auto sentences = sentencesFromSubtitles(entries, QStringLiteral("file-1"));
  ASSERT_EQ(sentences.size(), 1u);
  // An id has four parts joined by underscores: s, a part not checked here, the cue's position and
  // the hash of its English text. The blank cue held position 0, so the only sentence carries 1,
  // its place among the cues and not among the sentences.
  const QStringList parts = sentences[0]->id.split(QLatin1Char('_'));
  ASSERT_EQ(parts.size(), 4) << sentences[0]->id.toStdString();
  EXPECT_EQ(parts[0], "s");
  EXPECT_EQ(parts[2], "1");
  EXPECT_EQ(parts[3], QString::number(stableTextHash(QStringLiteral("Hello"))));
  EXPECT_EQ(sentences[0]->audioFileId, "file-1");
  EXPECT_EQ(sentences[0]->chineseText, "你好");
  // The hash is the same in every run.
  EXPECT_EQ(stableTextHash(QStringLiteral("Hello")), 69609650);
}

// ----- rows -----

TEST(FileRowSubtitle, DurationSentencesAndPosition) {
  AudioFile file;
  file.duration = 125;
  file.isProcessed = true;
  PlaybackState state;
  // The position is in milliseconds while the file's duration is in seconds: 65'000 shows as
  // 01:05.
  state.position = 65'000;
  EXPECT_EQ(FileListPageState::formatSubtitle(file, 40, &state), "2:05 · 40 个句子 · 播放至 01:05");
  // One millisecond short of a minute still shows 00:59, as the fraction of a second is cut off.
  // With no sentences the count is left out, even though the file is processed.
  state.position = 59'999;
  EXPECT_EQ(FileListPageState::formatSubtitle(file, 0, &state), "2:05 · 播放至 00:59");
  // An unprocessed file shows no count, although 40 is passed in. Minutes are not carried into
  // hours, so 3601 seconds reads 60:01.
  file.isProcessed = false;
  file.duration = 3601;
  EXPECT_EQ(FileListPageState::formatSubtitle(file, 40, nullptr), "60:01");
  file.duration = 9;
  EXPECT_EQ(FileListPageState::formatSubtitle(file, 0, nullptr), "0:09");
}

TEST_F(FileListPageTest, RowsShowPlayButtonOnlyForTheFileLastPlayedAndTheGroupInTheTitle) {
  const auto a = addFile(_folder->id, "a.mp3");
  const auto b = addFile(_folder->id, "b.mp3");
  b->isProcessed = true;
  // Saves the file again so that the processed flag set on the line above reaches storage.
  storage().addAudioFile(b);
  savePlayback(_folder->id, a->id, "a.mp3", 30'000, 60'000);
  _page->rebuild();
  ASSERT_EQ(_page->rows().size(), 2);
  EXPECT_EQ(_page->rows()[0].toMap().value("leading"), "play");
  EXPECT_EQ(_page->rows()[0].toMap().value("subtitle"), "1:00 · 播放至 00:30");
  EXPECT_EQ(_page->rows()[1].toMap().value("leading"), "processed");
  EXPECT_EQ(_page->title(), "音频文件 · 默认分组");

  auto group = std::make_shared<Group>();
  group->id = "group_1";
  group->name = "雅思";
  storage().addGroup(group);
  auto settings = storage().getSettings();
  settings->currentGroupId = "group_1";
  storage().saveSettings(settings);
  // No rebuild comes between saving the settings and this call, so the title must look up the
  // current group when it is asked for.
  EXPECT_EQ(_page->title(), "音频文件 · 雅思");
}

// ----- reorder -----

TEST_F(FileListPageTest, DropsReorderOnlyInReorderModeAndSaveAtOnce) {
  const auto a = addFile(_folder->id, "a.mp3");
  const auto b = addFile(_folder->id, "b.mp3");
  const auto c = addFile(_folder->id, "c.mp3");
  // Reads the order from storage on every call, not from the page's rows, so each check sees what
  // was saved.
  auto names = [&] {
    QStringList list;
    for (const auto& f : storage().getAudioFilesByFolder(_folder->id)) list << f->fileName;
    return list;
  };
  _page->moveFile(0, 3);  // not in reorder mode: ignored
  EXPECT_EQ(names(), (QStringList{"a.mp3", "b.mp3", "c.mp3"}));

  _page->enterReorder(a->id);
  EXPECT_TRUE(_page->isReordering());
  EXPECT_EQ(_page->title(), "编辑顺序");
  EXPECT_EQ(_page->rows()[0].toMap().value("leading"), "reorder");
  // The second argument is a gap between rows, counted before the row is taken out: gap n lies
  // above row n. With three rows, moving row 0 to gap 1 puts it back where it was, and gap 3 lies
  // below the last row.
  _page->moveFile(0, 1);  // onto the slot just below itself: no change
  EXPECT_EQ(names(), (QStringList{"a.mp3", "b.mp3", "c.mp3"}));
  _page->moveFile(0, 3);  // to the end
  EXPECT_EQ(names(), (QStringList{"b.mp3", "c.mp3", "a.mp3"}));
  _page->moveFile(2, 0);
  EXPECT_EQ(names(), (QStringList{"a.mp3", "b.mp3", "c.mp3"}));
  // After the moves the sort orders again run from 0 to 2 without gaps or repeats.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(storage().getAudioFilesByFolder(_folder->id)[i]->sortOrder, i);

  reopen();  // the order was written, not just held
  EXPECT_EQ(names(), (QStringList{"a.mp3", "b.mp3", "c.mp3"}));
  _page->leaveReorder();
  EXPECT_FALSE(_page->isReordering());
}

// ----- deleting -----

TEST_F(FileListPageTest, DeletingAFileRemovesItsSentencesAfterConfirmation) {
  const auto file = addFile(_folder->id, "talk.mp3");
  addSentence(file->id, "s_1");
  // Three answers for two calls: the first question is dismissed, the second accepted, and the
  // last one closes the notice that follows the deletion.
  _host.confirmAnswers = {std::nullopt, true, true};
  await(_page->confirmDeleteFlow(file->id));  // dismissed: a refusal
  EXPECT_FALSE(storage().getAudioFile(file->id)->isDeleted);
  await(_page->confirmDeleteFlow(file->id));
  ASSERT_EQ(_host.confirms.size(), 3u);
  EXPECT_EQ(_host.confirms[0].title, "删除音频");
  EXPECT_EQ(_host.confirms[0].message, "确定要删除 \"talk.mp3\" 吗？\n删除后关联的句子数据也会被删除。");
  EXPECT_TRUE(_host.confirms[0].isDestructive);
  EXPECT_TRUE(storage().getAudioFile(file->id)->isDeleted);
  EXPECT_TRUE(storage().getSentenceById("s_1")->isDeleted);
  EXPECT_EQ(_host.confirms[2].message, "已删除");
  // The notice uses the same dialog as the questions; an empty cancel text marks it as having
  // nothing to refuse.
  EXPECT_EQ(_host.confirms[2].cancelText, "");
  EXPECT_TRUE(_page->isEmpty());
}

TEST_F(FileListPageTest, DeletingTheFolderClosesThePage) {
  addFile(_folder->id, "a.mp3");
  // Puts a page on the scaffold so that closing it can be seen: the depth must be back at 1 once
  // the folder is deleted.
  _scaffold.pushSubPage(PageSpec{"FileListPage", {{"folderId", _folder->id}}});
  _host.confirmAnswers = {true};
  await(_page->deleteFolderFlow());
  ASSERT_EQ(_host.confirms.size(), 1u);
  EXPECT_EQ(_host.confirms[0].title, "目录删除");
  EXPECT_EQ(_host.confirms[0].message, "确定要删除「晨读」吗？该目录下的 1 个音频文件将一并删除。");
  EXPECT_TRUE(storage().getFolder(_folder->id)->isDeleted);
  EXPECT_EQ(_scaffold.depth(), 1);
}

TEST_F(FileListPageTest, RenameFromTheTitleBar) {
  _host.dialogAnswers = {QVariant(QStringLiteral("夜读"))};
  await(_page->renameFolderFlow());
  ASSERT_EQ(_host.dialogs.size(), 1u);
  EXPECT_EQ(_host.dialogs[0].arguments.value("title"), "目录改名");
  EXPECT_EQ(_host.dialogs[0].arguments.value("text"), "晨读");
  EXPECT_EQ(storage().getFolder(_folder->id)->name, "夜读");
}

// ----- local copies -----

TEST_F(FileListPageTest, LocalFileCheckMovesBetweenPendingAndInternal) {
  // Four files cover the check: an external file whose copy is gone becomes pending, a pending one
  // whose copy exists becomes internal if it has an object key and external if it has none, and an
  // internal one without a path becomes pending.
  const QString present = _dir.file("here.mp3");
  test::writeAll(present, "ID3");
  const auto missingExternal = addFile(_folder->id, "gone.mp3", 60, StorageType::external, _dir.file("gone.mp3"));
  const auto backAgain = addFile(_folder->id, "here.mp3", 60, StorageType::pending, present);
  backAgain->objectKey = QStringLiteral("audio/u-1/here.mp3");
  storage().addAudioFile(backAgain);
  // Never uploaded: its copy coming back does not make it backed up.
  const auto neverUploaded = addFile(_folder->id, "mine.mp3", 60, StorageType::pending, present);
  const auto noPath = addFile(_folder->id, "cloud.mp3", 60, StorageType::internal, QString());
  // Copied by value before the check, so a later change to the file object cannot change the
  // expected time. Finding or missing a local copy is no edit, so the time must stay the same.
  const DateTime stamp = missingExternal->updatedAt;
  QSignalSpy notified(_audio.get(), &AudioProvider::changed);

  EXPECT_TRUE(_page->checkFilesExistence());
  EXPECT_EQ(storage().getAudioFile(missingExternal->id)->storageType, StorageType::pending);
  EXPECT_EQ(storage().getAudioFile(backAgain->id)->storageType, StorageType::internal);
  EXPECT_EQ(storage().getAudioFile(neverUploaded->id)->storageType, StorageType::external);
  EXPECT_EQ(storage().getAudioFile(noPath->id)->storageType, StorageType::pending);
  EXPECT_EQ(storage().getAudioFile(missingExternal->id)->updatedAt, stamp);
  // Four files changed, yet listeners hear of it once. The second check below finds everything
  // settled and reports no change.
  EXPECT_EQ(notified.count(), 1);
  EXPECT_FALSE(_page->checkFilesExistence());
}

TEST_F(FileListPageTest, AFileWithoutLocalCopyOffersADownloadInsteadOfPlaying) {
  const QString present = _dir.file("here.mp3");
  test::writeAll(present, "ID3");
  const auto local = addFile(_folder->id, "here.mp3", 60, StorageType::external, present);
  const auto remote = addFile(_folder->id, "cloud.mp3", 60, StorageType::pending, QString());
  await(_page->openPlayerFlow(local->id));
  EXPECT_EQ(_scaffold.routeCount(), 1);
  EXPECT_TRUE(_host.confirms.empty());
  await(_page->openPlayerFlow(remote->id));
  // Still the one route opened for the local file; the file without a copy leads to a question and
  // adds no route.
  EXPECT_EQ(_scaffold.routeCount(), 1);
  ASSERT_EQ(_host.confirms.size(), 1u);
  EXPECT_EQ(_host.confirms[0].title, "无法播放");
  EXPECT_EQ(_host.confirms[0].message, "音频文件尚未下载，是否立即下载？");
  EXPECT_EQ(_host.confirms[0].confirmText, "下载");
}

TEST_F(FileListPageTest, ThePickerGoesThroughTheDialogHostAndAClosedPageImportsNothing) {
  DialogFilePicker systemPicker(_host);
  _page->setFilePicker(&systemPicker);
  // With answers held back, the flow stays suspended at the picker, which lets the test destroy
  // the page in the middle of it.
  _host.holdAnswers = true;
  auto task = _page->importAudioFlow();
  ASSERT_EQ(_host.dialogs.size(), 1u);
  EXPECT_EQ(_host.dialogs[0].dialog, "FilePickerDialog");
  EXPECT_EQ(_host.dialogs[0].arguments.value("nameFilters").toStringList(),
            QStringList{"音频文件 (*.mp3 *.m4a *.wav *.aac)"});
  EXPECT_TRUE(_host.dialogs[0].arguments.value("multiple").toBool());
  // From here on the flow has no page to return to. The answer released next wakes it, and it must
  // end with ScreenClosed before it imports or shows a thing.
  _page.reset();
  _host.release(QVariantList{QUrl::fromLocalFile(outsideFile("late.mp3"))});
  // The exception is kept in the task and thrown when the task is awaited. A task cannot be
  // copied, so it is moved in.
  EXPECT_THROW(await(std::move(task)), ScreenClosed);
  EXPECT_TRUE(_audio->getAudioFiles(_folder->id).empty());
  EXPECT_TRUE(_host.snackBars.empty());
}

TEST_F(FileListPageTest, ThePickerOpensWhereItWasLastUsedAndTakesSeveralFiles) {
  DialogFilePicker systemPicker(_host);
  _page->setFilePicker(&systemPicker);
  const QString first = outsideFile("lesson1.mp3");
  const QString second = outsideFile("lesson2.mp3");
  // The second answer is an empty value, a dialog closed without a choice. It serves the second
  // import below, where only the folder offered at the start matters.
  _host.dialogAnswers = {QVariantList{QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)}, QVariant()};
  await(_page->importAudioFlow());
  ASSERT_GE(_host.dialogs.size(), 1u);
  // Never used: the music folder, or home where there is none; not the working folder.
  const QString start = _host.dialogs[0].arguments.value("currentFolder").toUrl().toLocalFile();
  const QStringList music = QStandardPaths::standardLocations(QStandardPaths::MusicLocation);
  EXPECT_TRUE(start == QDir::homePath() || music.contains(start)) << start.toStdString();
  QStringList imported;
  for (const auto& file : _audio->getAudioFiles(_folder->id)) imported << file->fileName;
  EXPECT_EQ(imported, (QStringList{"lesson1.mp3", "lesson2.mp3"}));

  // The next time it opens where the files were picked, on this device.
  const QString picked = QFileInfo(first).absolutePath();
  EXPECT_EQ(storage().getSettings()->filePickerFolder, picked);
  await(_page->importAudioFlow());
  ASSERT_EQ(_host.dialogs.size(), 2u);
  EXPECT_EQ(_host.dialogs[1].arguments.value("currentFolder").toUrl(), QUrl::fromLocalFile(picked));

  // A folder that is gone is not offered again.
  auto settings = storage().getSettings();
  // The starting folder is worked out from the stored settings, so the missing path has to be
  // saved before it is asked for.
  settings->filePickerFolder = picked + QStringLiteral("/gone");
  storage().saveSettings(settings);
  EXPECT_NE(DialogFilePicker::startFolder(), picked + QStringLiteral("/gone"));
}

TEST_F(FileListPageTest, PickedUrlsBecomeLocalPaths) {
  DialogFilePicker systemPicker(_host);
  _page->setFilePicker(&systemPicker);
  const QString path = outsideFile("one.mp3");
  // The dialog answers with file URLs, while the import works with paths. The picker has to
  // convert between them, or the copy would find no such file.
  _host.dialogAnswers = {QVariantList{QUrl::fromLocalFile(path)}};
  await(_page->importAudioFlow());
  const auto files = _audio->getAudioFiles(_folder->id);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0]->fileName, "one.mp3");
}

}  // namespace
}  // namespace sonavi

namespace sonavi {
namespace {

// Background playback saves the position about once a second: the list's
// model changes that one row in place, so a drag, a long press or the scroll
// position in the view survives it.
TEST_F(FileListPageTest, APositionSaveChangesOnlyItsRowInPlace) {
  const auto a = addFile(_folder->id, "a.mp3");
  const auto b = addFile(_folder->id, "b.mp3");
  const auto c = addFile(_folder->id, "c.mp3");
  // Gives the second row its play mark and position text before the spies are attached, so the
  // later save changes only the text of that row.
  savePlayback(_folder->id, b->id, "b.mp3", 5'000, 60'000);
  _audio->notifyListeners();
  RowListModel* model = _page->rowModel();
  ASSERT_EQ(model->rowCount(), 3);
  // The spies are created after the first notification, so building the rows is not counted.
  QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
  QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy resets(model, &QAbstractItemModel::modelReset);

  savePlayback(_folder->id, b->id, "b.mp3", 9'000, 60'000);
  // This is the full notification, after which the page goes through its list again; the model
  // must still find that one row differs and keep the others.
  _audio->notifyListeners();

  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
  // Counts cannot be negative, so a sum of 0 means that no row was inserted or removed and the
  // model was not reset.
  EXPECT_EQ(inserted.count() + removed.count() + resets.count(), 0);
  EXPECT_TRUE(model->data(model->index(1), Qt::UserRole).toMap().value("subtitle").toString().contains("00:09"));
}

// A saved position (the player's once-a-second save) is no change of the
// list: the page reads nothing again, only the rows whose play mark or
// "played to" text moved change.
TEST_F(FileListPageTest, APositionSavedWhilePlayingRedrawsRowsWithoutARebuild) {
  const auto a = addFile(_folder->id, "a.mp3");
  const auto b = addFile(_folder->id, "b.mp3");
  _page->rebuild();
  QSignalSpy rebuilt(_page.get(), &FileListPageState::rebuilt);
  RowListModel* model = _page->rowModel();
  QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
  // Hands a position to the provider's cache as the player does, without calling notifyListeners.
  // Each call builds a new state object, so the repeated save below can only be recognised as the
  // same by its contents, not by its pointer.
  auto save = [&](const std::shared_ptr<AudioFile>& file, std::int64_t position) {
    auto state = std::make_shared<PlaybackState>();
    state->folderId = _folder->id;
    state->audioFileId = file->id;
    state->fileName = file->fileName;
    state->position = position;
    state->duration = 60'000;
    _audio->updatePlaybackStateCache(_folder->id, state);
  };

  save(b, 9'000);
  EXPECT_EQ(rebuilt.count(), 0);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
  EXPECT_EQ(model->data(model->index(1), Qt::UserRole).toMap().value("subtitle"), "1:00 · 播放至 00:09");
  EXPECT_EQ(model->data(model->index(1), Qt::UserRole).toMap().value("leading"), "play");

  save(b, 9'000);  // the same place again: nothing changes
  EXPECT_EQ(changed.count(), 1);

  save(a, 1'000);  // the next file: both rows change, still without a rebuild
  EXPECT_EQ(rebuilt.count(), 0);
  // One change from before plus two now: the first row gains the play mark and its position text,
  // and the second row loses both.
  EXPECT_EQ(changed.count(), 3);
  EXPECT_EQ(model->data(model->index(0), Qt::UserRole).toMap().value("leading"), "play");
  // The second file was never processed, so without the play mark it falls back to plain.
  EXPECT_EQ(model->data(model->index(1), Qt::UserRole).toMap().value("leading"), "plain");
}

}  // namespace
}  // namespace sonavi

namespace sonavi {
namespace {

// Replacing a file's sentences takes the pool's ones out of the review pool:
// the question says so, and their review log stays.
TEST_F(FileListPageTest, ReplacingSentencesSaysHowManyLeaveTheReviewPoolAndKeepsTheirLog) {
  const auto file = addFile(_folder->id, "talk.mp3");
  for (int i = 0; i < 5; ++i) addSentence(file->id, QStringLiteral("s_old_%1").arg(i));
  // Only one of the five sentences enters the review pool, so the question must tell the two
  // counts apart: 5 to replace, 1 leaving the pool.
  storage().addSentenceToReviewPool("s_old_3", "default");
  auto log = std::make_shared<ReviewHistory>();
  log->id = "log-1";
  log->itemType = "sentence";
  // The log entry names its sentence by type and id alone, so it can still be looked up once the
  // sentence is marked deleted.
  log->itemId = "s_old_3";
  log->rating = "good";
  log->reviewedAt = AppDateUtils::now();
  storage().addReviewHistory(log);
  _picker.answers = {{writeSubtitle("new.srt", "1\n00:00:01,000 --> 00:00:02,000\nHello\n")}};
  _host.confirmAnswers = {true};

  await(_page->importSubtitleFlow(file->id));

  ASSERT_EQ(_host.confirms.size(), 1u);
  // The second line belongs to the message only when pool sentences are affected; the replacement
  // test further up, with none in the pool, expects the first line alone.
  EXPECT_EQ(_host.confirms[0].message,
            "该音频已有 5 条句子，是否用字幕替换？\n其中 1 条在复习池中，替换后将移出复习池（复习记录保留）。");
  EXPECT_TRUE(storage().getSentenceById("s_old_3")->isDeleted);
  EXPECT_EQ(storage().getReviewHistoryByItem("sentence", "s_old_3").size(), 1u);
}

}  // namespace
}  // namespace sonavi
