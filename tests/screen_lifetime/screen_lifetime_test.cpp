// Each screen is closed during each wait of its flows: the dialogs, the
// file picker, the transfers and the recognition all really suspend, the
// screen is destroyed while one is open, and the wait is then answered. The
// flow must end without touching the screen (an AddressSanitizer build stops
// on the first read of a dead screen), show nothing more, and still write
// down what the service already did (an uploaded key, a downloaded copy, a
// recognition result).
#include <QFileInfo>
#include <functional>
#include <memory>

#include "support/held_fakes.h"
#include "player/player_fixture.h"
#include "providers/stats_provider.h"
#include "screens/library/audio_library_tab.h"
#include "screens/review/review_page.h"
#include "screens/stats/stats_page.h"
#include "screens/library/file_list_page.h"
#include "screens/sync/sync_page.h"
#include "services/cloud/asr_service.h"

namespace sonavi {
namespace {

using test::HeldDialogHost;
using test::HeldFilePicker;
using test::HeldTransfer;
using test::HeldWaits;
using test::pumpUntil;

// One wait of a flow: what the fakes show as held, and the answer that lets the flow go on.
struct Step {
  // The name under which the fakes hold the wait: its kind and, for dialogs, a colon with the
  // title or dialog name. It must match the held wait exactly.
  QString what;
  // What the wait returns when answered, for example true for a confirmation or an object key for
  // an upload. The text @picked stands for the path in pickerAnswer and is replaced in run().
  QVariant answer;
};

// The types refer to each other: a case's functions take the fixture, and the fixture is
// parameterised by the case. Declaring both first breaks the circle.
class Lifetime;

struct Case;
// Declared before the fixture so that GoogleTest finds it when it prints a parameter. Otherwise it
// would fall back to a dump of the object's bytes.
void PrintTo(const Case& c, std::ostream* os);

// A screen built for one run, and the records its check looks at afterwards.
struct Built {
  // Owned here so that run() can destroy the screen while its flow is suspended.
  std::unique_ptr<ScreenState> screen;
  // Mostly audio file ids. The audio import and training mode cases put the folder's id here,
  // because that is what their checks look up.
  QStringList fileIds;
};

// One flow with its full list of waits. The same case is run once for each step at which the
// screen can close, and once with the screen left open.
struct Case {
  const char* name;
  std::function<Built(Lifetime&)> build;
  // Takes the base type so that one table can hold flows of different screens. Each entry casts
  // back to the screen that its own build made.
  std::function<ScreenFlow<>(ScreenState&)> flow;
  // The waits in the order in which they occur when the screen stays open. A wait that is missing,
  // extra or out of order fails the run.
  std::vector<Step> steps;
  // Checked once everything settled; `closedAt` is the step during which the
  // screen closed, or steps.size() when it stayed open.
  std::function<void(Lifetime&, const Built&, std::size_t closedAt)> check;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Stands in for the recognition service. The arguments are taken by value because the coroutine
// goes on after its caller has returned, and perhaps after the player is gone.
QCoro::Task<AsrResult> heldRecognition(HeldWaits* waits, QString fileId, AsrService::AttemptCallback onAttempt) {
  onAttempt(1, AsrService::kMaxAttempts);
  const DialogResult answer = waits->hold(QStringLiteral("recognise"));
  // The real suspension point. The answer's value is not used; it only lets the recognition go on.
  co_await answer;
  // By now the screen may be closed, so this checks that the player's progress callback can be
  // called after its player has died.
  onAttempt(2, AsrService::kMaxAttempts);
  AsrResult result;
  for (int i = 0; i < 2; ++i) {
    auto sentence = std::make_shared<Sentence>();
    sentence->id = fileId + QStringLiteral("-heard-%1").arg(i);
    sentence->audioFileId = fileId;
    // Times are in milliseconds: the first line runs from 0 to 900, the second from 1000 to 1900.
    sentence->startTime = i * 1000;
    sentence->endTime = i * 1000 + 900;
    sentence->englishText = QStringLiteral("Heard line %1").arg(i);
    result.sentences.push_back(sentence);
  }
  co_return result;
}

class Lifetime : public test::PlayerTest, public ::testing::WithParamInterface<Case> {
 public:
  // Must stay ahead of the three fakes below. Members are initialised in declaration order, and
  // each fake is built on this one queue, which is how run() sees their waits in one sequence.
  HeldWaits waits;
  HeldDialogHost host{waits};
  HeldFilePicker picker{waits};
  HeldTransfer transfer{waits};
  std::unique_ptr<StatsProvider> stats;

  void SetUp() override {
    PlayerTest::SetUp();
    logIn();
    // Downloads land in the test's temporary directory, and the paths are checked there.
    transfer.downloadDir = _dir.path();
    stats = std::make_unique<StatsProvider>();
  }
  void TearDown() override {
    stats.reset();
    PlayerTest::TearDown();
  }

  std::shared_ptr<Folder> folder() { return addFolder(QStringLiteral("晨读")); }
  // A file with a copy on this device; with a key it is also on the service.
  std::shared_ptr<AudioFile> localFile(const QString& folderId, const QString& name,
                                       const std::optional<QString>& objectKey = std::nullopt) {
    // The content is 15 bytes long. The info answers in the table use fileSize 15 to describe a
    // service copy of equal size, which makes the flow go on to compare the md5.
    auto file = addFile(folderId, name, 60, objectKey ? StorageType::internal : StorageType::external,
                        outsideFile(name, "ID3 local bytes"));
    file->objectKey = objectKey;
    // Stores the record again, now with its key.
    storage().addAudioFile(file);
    return file;
  }
  // A file whose bytes are only on the service.
  std::shared_ptr<AudioFile> remoteFile(const QString& folderId, const QString& name) {
    // Nothing is ever written at this path, so the file counts as pending until a download gives
    // it a copy.
    auto file = addFile(folderId, name, 60, StorageType::pending, _dir.file("missing-" + name));
    file->objectKey = QStringLiteral("audio/") + name;
    storage().addAudioFile(file);
    return file;
  }
  // One subtitle line, so a finished import leaves exactly one sentence with the text New line.
  QString subtitleFile() {
    return outsideFile(QStringLiteral("lines.srt"), "1\n00:00:01,000 --> 00:00:02,000\nNew line\n");
  }

  // Connects the page to the held fakes and the fixture's providers. The page gets plain pointers,
  // so it must be destroyed before the fixture.
  std::unique_ptr<FileListPageState> fileList(const QString& folderId) {
    auto page = std::make_unique<FileListPageState>();
    page->setDialogHost(&host);
    page->setScaffold(&_scaffold);
    page->setFilePicker(&picker);
    page->setFolderProvider(_folders.get());
    page->setAudioProvider(_audio.get());
    page->setTransfer(&transfer);
    page->setFolderId(folderId);
    return page;
  }
  std::unique_ptr<PlayerPageState> player(const QString& fileId) {
    auto page = std::make_unique<PlayerPageState>();
    page->setDialogHost(&host);
    page->setScaffold(&_scaffold);
    page->setAudioService(_audioService.get());
    page->setAudioProvider(_audio.get());
    page->setWordProviderObject(_words.get());
    page->setTransfer(&transfer);
    page->setFilePicker(&picker);
    page->setWakeLock(&_wakeLock);
    // Captures a pointer to the queue and not the page. The recognition may go on after the page
    // is destroyed, while the queue lives as long as the test.
    page->setRecogniser([w = &waits](QString, QString fileId, AsrService::AttemptCallback onAttempt,
                                     AsrService::ContinueCallback) { return heldRecognition(w, fileId, onAttempt); });
    page->setAudioFileId(fileId);
    _scaffold.pushRoute(PageSpec{QStringLiteral("PlayerPage"), {}});
    return page;
  }
  // A player that has loaded its local file before the flow under test begins.
  std::unique_ptr<PlayerPageState> loadedPlayer(const QString& fileId) {
    // The file is on this device, so loading opens no dialog or transfer and can be awaited
    // directly. The waits seen afterwards belong to the flow under test alone.
    auto page = player(fileId);
    test::await(page->loadAudioFile());
    test::spin(0);
    return page;
  }
  std::unique_ptr<SyncPageState> syncPage() {
    auto page = std::make_unique<SyncPageState>();
    page->setDialogHost(&host);
    page->setAudioProvider(_audio.get());
    page->setTransfer(&transfer);
    return page;
  }
  std::unique_ptr<AudioLibraryTabState> libraryTab() {
    auto tab = std::make_unique<AudioLibraryTabState>();
    tab->setDialogHost(&host);
    tab->setScaffold(&_scaffold);
    tab->setFolderProvider(_folders.get());
    tab->setAudioProvider(_audio.get());
    return tab;
  }
  // The deck export has a file picker of its own, which the case sets on that part and not here.
  std::unique_ptr<ReviewPageState> reviewPage() {
    auto page = std::make_unique<ReviewPageState>();
    page->setDialogHost(&host);
    page->setAudioService(_audioService.get());
    page->setWordProvider(_words.get());
    page->setStatsProvider(stats.get());
    return page;
  }
  std::unique_ptr<StatsPageState> statsPage() {
    auto page = std::make_unique<StatsPageState>();
    page->setDialogHost(&host);
    page->setStatsProvider(stats.get());
    page->setFolderProvider(_folders.get());
    return page;
  }
  std::shared_ptr<AudioFile> record(const QString& fileId) { return storage().getAudioFile(fileId); }
  std::size_t sentencesOf(const QString& fileId) { return storage().getSentencesByAudio(fileId).size(); }

  // What the next picker wait answers: the file a case made for it.
  QString pickerAnswer;
  // Gives a path without creating a file, so the deck export check can tell by the file's size
  // whether anything was written.
  QString tempFile(const QString& name) const { return _dir.file(name); }
  // The word is due at once and lies in the pool, which gives the deck export a card to write.
  void addPoolWord(const QString& text) {
    auto word = std::make_shared<Word>();
    word->word = text;
    word->nextReview = AppDateUtils::now();
    storage().addWord(word);
  }

  using LibraryTest::addSentence;
  using LibraryTest::outsideFile;
  using PlayerTest::addTimed;
  using StoreTest::storage;
};

// Turns a member function without arguments into the form the table needs. The cast is unchecked,
// so the screen built by the case must really be a State.
template <typename State>
std::function<ScreenFlow<>(ScreenState&)> flowOf(ScreenFlow<> (State::*flow)()) {
  return [flow](ScreenState& screen) { return (static_cast<State&>(screen).*flow)(); };
}

// Built on the first call and kept for the rest of the program. The entries hold no fixture; they
// get one when they run, so the table can be made before any test starts.
const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"FileListBatchUpload",
       [](Lifetime& t) {
         // The first file already has a key, so the service is asked about it before the upload.
         // The second has none and goes straight to its upload, which is why there is one info
         // step but two uploads.
         const auto f = t.folder();
         const auto a = t.localFile(f->id, "a.mp3", QStringLiteral("audio/a-old"));
         const auto b = t.localFile(f->id, "b.mp3");
         return Built{t.fileList(f->id), {a->id, b->id}};
       },
       flowOf(&FileListPageState::batchUploadFlow),
       {{"confirm:批量上传", true}, {"info", QVariant()}, {"upload", "audio/a-new"}, {"upload", "audio/b-new"},
        {"confirm:批量上传", true}},
       [](Lifetime& t, const Built& b, std::size_t closedAt) {
         // An upload that ended after the list closed is still recorded.
         EXPECT_EQ(t.record(b.fileIds[0])->objectKey.value_or(""), closedAt >= 2 ? "audio/a-new" : "audio/a-old");
         // Steps count from 0, so 3 is the second upload. If the screen closes during step 2, the
         // first key is still recorded but the second upload never starts, and this key stays
         // empty.
         EXPECT_EQ(t.record(b.fileIds[1])->objectKey.value_or(""), closedAt >= 3 ? "audio/b-new" : "");
       }},
      {"FileListBatchUploadComparingCopies",
       [](Lifetime& t) {
         // Here the service knows the file. The sizes agree, so the flow also waits for the local
         // md5, and only the difference between the two sums leads to the upload.
         const auto f = t.folder();
         const auto a = t.localFile(f->id, "a.mp3", QStringLiteral("audio/a"));
         return Built{t.fileList(f->id), {a->id}};
       },
       flowOf(&FileListPageState::batchUploadFlow),
       {{"confirm:批量上传", true}, {"info", QVariantMap{{"fileSize", 15}, {"md5", "other"}}}, {"md5", "mine"},
        {"upload", "audio/a-new"}, {"confirm:批量上传", true}},
       nullptr},
      {"FileListBatchDownload",
       [](Lifetime& t) {
         // One file has a local copy that differs from the service's, so it goes through the md5
         // step. The other has no local copy and is downloaded right after its info.
         const auto f = t.folder();
         const auto a = t.localFile(f->id, "a.mp3", QStringLiteral("audio/a"));
         const auto b = t.remoteFile(f->id, "b.mp3");
         return Built{t.fileList(f->id), {a->id, b->id}};
       },
       flowOf(&FileListPageState::batchDownloadFlow),
       {{"confirm:批量下载", true}, {"info", QVariantMap{{"fileSize", 15}, {"md5", "other"}}}, {"md5", "mine"},
        {"download", QByteArray("ID3 a")}, {"info", QVariantMap{{"fileSize", 5}, {"md5", "b"}}},
        {"download", QByteArray("ID3 b")}, {"confirm:批量下载", true}},
       [](Lifetime& t, const Built& b, std::size_t closedAt) {
         const auto second = t.record(b.fileIds[1]);
         // Step 5 is the second download. A close during it still stores the copy, while any
         // earlier close leaves the file pending.
         EXPECT_EQ(second->storageType, closedAt >= 5 ? StorageType::internal : StorageType::pending);
         if (closedAt >= 5) EXPECT_TRUE(QFileInfo(second->filePath).isFile());
       }},
      {"FileListSingleUpload",
       [](Lifetime& t) {
         // Equal size and md5 lead to an extra question, and a yes there uploads the file anyway.
         const auto f = t.folder();
         const auto a = t.localFile(f->id, "a.mp3", QStringLiteral("audio/a"));
         return Built{t.fileList(f->id), {a->id}};
       },
       [](ScreenState& s) { return static_cast<FileListPageState&>(s).uploadAudioFlow(static_cast<FileListPageState&>(s).rows().at(0).toMap().value("id").toString()); },
       {{"confirm:上传到云端", true}, {"info", QVariantMap{{"fileSize", 15}, {"md5", "same"}}}, {"md5", "same"},
        {"confirm:文件完全相同", true}, {"upload", "audio/a-new"}},
       [](Lifetime& t, const Built& b, std::size_t closedAt) {
         // The upload is step 4. A close during one of the four waits before it leaves the old
         // key.
         EXPECT_EQ(t.record(b.fileIds[0])->objectKey.value_or(""), closedAt >= 4 ? "audio/a-new" : "audio/a");
       }},
      {"FileListSingleDownload",
       [](Lifetime& t) {
         const auto f = t.folder();
         const auto a = t.localFile(f->id, "a.mp3", QStringLiteral("audio/a"));
         return Built{t.fileList(f->id), {a->id}};
       },
       [](ScreenState& s) { return static_cast<FileListPageState&>(s).downloadAudioFlow(static_cast<FileListPageState&>(s).rows().at(0).toMap().value("id").toString()); },
       {{"info", QVariantMap{{"fileSize", 15}, {"md5", "other"}}}, {"md5", "mine"}, {"confirm:覆盖确认", true},
        {"download", QByteArray("ID3 new copy")}},
       [](Lifetime& t, const Built& b, std::size_t closedAt) {
         const auto file = t.record(b.fileIds[0]);
         // The download is step 3, and its bytes replace the local ones even if the list closes
         // while it runs.
         if (closedAt >= 3) EXPECT_EQ(test::readAll(file->filePath), "ID3 new copy");
       }},
      {"FileListSubtitleImport",
       [](Lifetime& t) {
         const auto f = t.folder();
         const auto a = t.localFile(f->id, "a.mp3");
         // A sentence already on the file is what makes the flow ask before replacing.
         t.addSentence(a->id, a->id + "-old");
         t.pickerAnswer = t.subtitleFile();
         return Built{t.fileList(f->id), {a->id}};
       },
       [](ScreenState& s) { return static_cast<FileListPageState&>(s).importSubtitleFlow(static_cast<FileListPageState&>(s).rows().at(0).toMap().value("id").toString()); },
       {{"picker", QStringList{"@picked"}}, {"confirm:替换句子", true}},
       nullptr},
      {"FileListAudioImportThenUpload",
       [](Lifetime& t) {
         const auto f = t.folder();
         t.pickerAnswer = t.outsideFile("imported.mp3", "ID3 imported");
         // The audio file does not exist yet, so the check finds it through its folder.
         return Built{t.fileList(f->id), {f->id}};
       },
       flowOf(&FileListPageState::importAudioFlow),
       {{"picker", QStringList{"@picked"}}, {"confirm:立即上传", true}, {"upload", "audio/imported"}},
       [](Lifetime& t, const Built& b, std::size_t closedAt) {
         const auto files = t.storage().getAudioFilesByFolder(b.fileIds[0]);
         // A close during the picker imports nothing. A close at the upload question comes after
         // the import, so the file stays.
         ASSERT_EQ(files.size(), closedAt >= 1 ? 1u : 0u);
         if (closedAt >= 2 && !files.empty()) EXPECT_EQ(files[0]->objectKey.value_or(""), "audio/imported");
       }},
      {"PlayerDownloadsItsMissingFile",
       [](Lifetime& t) {
         const auto f = t.folder();
         const auto a = t.remoteFile(f->id, "a.mp3");
         return Built{t.player(a->id), {a->id}};
       },
       flowOf(&PlayerPageState::loadAudioFile),
       {{"confirm:下载音频", true}, {"download", QByteArray("ID3 downloaded")}},
       [](Lifetime& t, const Built& b, std::size_t closedAt) {
         const auto file = t.record(b.fileIds[0]);
         // With a single file to fetch, a close at the question leaves it pending, and a close
         // during the transfer still completes the record.
         ASSERT_TRUE(file);
         // The copy that arrived after the player closed belongs to the file.
         EXPECT_EQ(file->storageType, closedAt >= 1 ? StorageType::internal : StorageType::pending);
         if (closedAt >= 1) EXPECT_TRUE(QFileInfo(file->filePath).isFile());
       }},
      {"PlayerSubtitleImport",
       [](Lifetime& t) {
         const auto f = t.folder();
         const auto a = t.localFile(f->id, "a.mp3");
         // The old line is what the check finds when the import did not go through.
         t.addTimed(a->id, a->id + "-old", 0, 900);
         t.pickerAnswer = t.subtitleFile();
         return Built{t.loadedPlayer(a->id), {a->id}};
       },
       [](ScreenState& s) { return static_cast<PlayerPageState&>(s).sources()->importSubtitleFlow(); },
       {{"picker", QStringList{"@picked"}}, {"confirm:替换句子", true}},
       [](Lifetime& t, const Built& b, std::size_t closedAt) {
         const auto sentences = t.storage().getSentencesByAudio(b.fileIds[0]);
         ASSERT_EQ(sentences.size(), 1u);
         // Only the run with the screen left open reaches 2. If the player closes during the
         // question, the old line stays although the question is then answered with yes.
         EXPECT_EQ(sentences[0]->englishText, closedAt >= 2 ? "New line" : "A line");
       }},
      {"PlayerRecognition",
       [](Lifetime& t) {
         const auto f = t.folder();
         // The file already has a key, so recognition starts without an upload step.
         const auto a = t.localFile(f->id, "a.mp3", QStringLiteral("audio/a"));
         t.addTimed(a->id, a->id + "-old", 0, 900);
         return Built{t.loadedPlayer(a->id), {a->id}};
       },
       [](ScreenState& s) { return static_cast<PlayerPageState&>(s).sources()->cloudAsrRecogniseFlow(); },
       {{"confirm:云端音频识别", true}, {"recognise", true}},
       [](Lifetime& t, const Built& b, std::size_t closedAt) {
         // Recognition already paid for is kept when the player closed meanwhile.
         EXPECT_EQ(t.sentencesOf(b.fileIds[0]), closedAt >= 1 ? 2u : 1u);
       }},
      {"PlayerTrainingModes",
       [](Lifetime& t) {
         const auto f = t.folder();
         const auto a = t.localFile(f->id, "a.mp3");
         t.addTimed(a->id, a->id + "-1", 0, 900);
         t.addTimed(a->id, a->id + "-2", 1000, 1900);
         // Modes are stored for the folder, so the folder's id is kept here and not the file's.
         return Built{t.loadedPlayer(a->id), {f->id}};
       },
       [](ScreenState& s) { return static_cast<PlayerPageState&>(s).drill()->modesDialogFlow(); },
       {{"dialog:TrainingModeDialog", QVariantMap{{"autoPause", true}, {"repeats", 2}}}},
       [](Lifetime& t, const Built& b, std::size_t closedAt) {
         // Modes chosen after the player closed are not kept.
         EXPECT_EQ(t.storage().getTrainingModesForFolder(b.fileIds[0]), closedAt >= 1 ? "pause;repeat=2" : "");
       }},
      {"LibraryTabCreateFolder",
       [](Lifetime& t) {
         t.folder();
         return Built{t.libraryTab(), {}};
       },
       flowOf(&AudioLibraryTabState::createFolderFlow),
       {{"dialog:FolderNameDialog", "新目录"}},
       nullptr},
      {"LibraryTabDeleteFolder",
       [](Lifetime& t) {
         const auto f = t.folder();
         return Built{t.libraryTab(), {f->id}};
       },
       [](ScreenState& s) {
         // The folder is picked from the tab's own list, as the user would do, so the flow gets an
         // id that the tab knows.
         auto& tab = static_cast<AudioLibraryTabState&>(s);
         return tab.deleteFolderFlow(tab.folders().at(0).toMap().value("id").toString());
       },
       {{"confirm:删除目录", true}},
       nullptr},
      {"SyncPageUploadsBeforeSync",
       [](Lifetime& t) {
         const auto f = t.folder();
         const auto a = t.localFile(f->id, "a.mp3");
         return Built{t.syncPage(), {a->id}};
       },
       [](ScreenState& s) {
         return static_cast<SyncPageState&>(s).uploadAndProcessFiles(SyncPageState::getPendingUploadFiles());
       },
       {{"upload", "audio/a-new"}},
       [](Lifetime& t, const Built& b, std::size_t) {
         // The step number is ignored because both runs end alike: an upload in progress at the
         // close is still recorded.
         EXPECT_EQ(t.record(b.fileIds[0])->objectKey.value_or(""), "audio/a-new");
       }},
      {"SyncPageDownloadsPendingFiles",
       [](Lifetime& t) {
         const auto f = t.folder();
         const auto a = t.remoteFile(f->id, "a.mp3");
         return Built{t.syncPage(), {a->id}};
       },
       [](ScreenState& s) {
         return static_cast<SyncPageState&>(s).batchDownloadFiles(SyncPageState::getPendingDownloadFiles());
       },
       {{"download", QByteArray("ID3 a")}, {"confirm:下载完成", true}},
       [](Lifetime& t, const Built& b, std::size_t) {
         // As with the upload, the copy is kept whether or not the page closed during the
         // transfer.
         EXPECT_EQ(t.record(b.fileIds[0])->storageType, StorageType::internal);
       }},
      {"ReviewGroupManager", [](Lifetime& t) { return Built{t.reviewPage(), {}}; },
       flowOf(&ReviewPageState::groupManagerFlow), {{"dialog:GroupManagerSheet", QVariantMap{{"groupId", "default"}}}},
       nullptr},
      {"ReviewDeckExport",
       [](Lifetime& t) {
         // With an empty pool the flow would stop after the scope sheet, and the save step would
         // never come.
         t.addPoolWord(QStringLiteral("apple"));
         auto page = t.reviewPage();
         page->deckExport()->setFilePicker(&t.picker);
         t.pickerAnswer = t.tempFile(QStringLiteral("deck.apkg"));
         return Built{std::move(page), {}};
       },
       [](ScreenState& s) { return static_cast<ReviewPageState&>(s).deckExport()->exportFlow(); },
       {{"dialog:AnkiExportDialog", QVariantMap{{"kind", "all"}}}, {"save", QStringLiteral("@picked")}},
       [](Lifetime& t, const Built&, std::size_t closedAt) {
         // Closed while a dialog is open: nothing is written (the export
         // running on after a close is the review screen's own test).
         EXPECT_EQ(QFileInfo(t.pickerAnswer).size() > 0, closedAt == 2);
       }},
      {"StatsGroupSelector", [](Lifetime& t) { return Built{t.statsPage(), {}}; },
       flowOf(&StatsPageState::groupSelectorFlow), {{"dialog:GroupSelectorSheet", QVariantMap{{"groupId", "default"}}}},
       nullptr},
  };
  return table;
}

// Runs the case's flow with the screen closed during step `closeAt` (never
// when closeAt is the number of steps).
void run(Lifetime& t, const Case& c, std::size_t closeAt) {
  // Names the step at which the screen closed in each failure message, since one test makes all
  // these runs.
  SCOPED_TRACE(closeAt < c.steps.size() ? "closed during " + c.steps[closeAt].what.toStdString() : "never closed");
  Built built = c.build(t);
  // The flow starts with the call and goes on by itself until a fake holds it. It is kept here so
  // that its end can be awaited after the screen is gone.
  ScreenFlow<> flow = c.flow(*built.screen);
  // Stays -1 while the screen is open. Afterwards it holds the number of dialogs and messages
  // shown up to the close.
  int shownAtClose = -1;
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    // Stops on a held wait or on the end of the flow. Waiting for a held wait alone would time out
    // when the flow ends early.
    ASSERT_TRUE(pumpUntil([&] { return !t.waits.empty() || flow.isReady(); }));
    if (shownAtClose >= 0 && t.waits.empty()) break;  // the flow ended with its screen
    ASSERT_FALSE(t.waits.empty()) << "the flow ended before step " << i << ": " << c.steps[i].what.toStdString();
    // Checking the name before answering keeps the answers matched to their waits, so a changed
    // flow fails here and not somewhere later.
    ASSERT_EQ(t.waits.oldest(), c.steps[i].what) << "step " << i;
    if (i == closeAt) {
      // The order matters: the screen dies while the wait is still held, and the answer below then
      // resumes a flow whose screen no longer exists.
      built.screen.reset();
      shownAtClose = t.host.shown;
    }
    // Works on a copy, because the table is shared by all runs and must keep its placeholder.
    QVariant answer = c.steps[i].answer;
    // The open picker returns a list of paths and the save dialog a single path, so the
    // placeholder comes in two forms. The real path is known only once the fixture has its
    // temporary directory.
    if (answer == QVariant(QStringList{"@picked"})) answer = QStringList{t.pickerAnswer};
    if (answer == QVariant(QStringLiteral("@picked"))) answer = t.pickerAnswer;
    t.waits.answerOldest(answer);
  }
  // The queue must be empty as well, since work started by the flow could still be held after the
  // flow itself has ended.
  ASSERT_TRUE(pumpUntil([&] { return flow.isReady() && t.waits.empty(); }))
      << "still waiting for " << t.waits.oldest().toStdString();
  bool endedWithScreen = false;
  // Awaiting the flow rethrows what ended it. ScreenClosed is the expected end after a close, and
  // any other exception fails the test.
  try {
    test::await(std::move(flow));
  } catch (const ScreenClosed&) {
    endedWithScreen = true;
  }
  // Runs the events still queued, so that a late dialog or message is counted by the checks below.
  test::spin(0);
  if (closeAt < c.steps.size()) {
    // This holds for the last step too: a flow whose screen has closed must not end as if it had
    // finished normally.
    EXPECT_TRUE(endedWithScreen);
    EXPECT_EQ(t.host.shown, shownAtClose) << "a dialog or snack bar came after the screen closed";
  } else {
    EXPECT_FALSE(endedWithScreen);
  }
  // Runs last because it reads what the settled flow left in the store. Cases without a check rely
  // on the comparisons above.
  if (c.check) c.check(t, built, closeAt);
}

TEST_P(Lifetime, ClosingTheScreenDuringAnyWaitEndsItsFlowSafely) {
  const Case& c = GetParam();
  // The bound is inclusive, and the last pass leaves the screen open: a case with five steps runs
  // six times. The passes share one store, so each builds new records, and checks that need a
  // record look it up by the ids from their own build.
  for (std::size_t closeAt = 0; closeAt <= c.steps.size(); ++closeAt) {
    run(*this, c, closeAt);
    // An ASSERT leaves only run(), not this loop. Going on would start the next pass with waits
    // still held from the failed one.
    if (HasFatalFailure()) return;
  }
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Screens, Lifetime, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sonavi
