#pragma once

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <deque>
#include <memory>
#include <stdexcept>

#include "library/library_fixture.h"
#include "screens/player/player_page.h"
#include "platform/wake_lock.h"
#include "providers/word_provider.h"

namespace sonavi::test {

// The fake player, also counting steps between playlist entries.
class SteppingPlayer : public FakeAudioPlayer {
 public:
  int nextCalls = 0;
  int previousCalls = 0;
  std::vector<double> speeds;
  QCoro::Task<> seekToNext() override {
    ++nextCalls;
    co_return;
  }
  QCoro::Task<> seekToPrevious() override {
    ++previousCalls;
    co_return;
  }
  QCoro::Task<> setSpeed(double s) override {
    speeds.push_back(s);
    co_await FakeAudioPlayer::setSpeed(s);
  }
  // Clips asked for, in ms (-1: absent); setting one seeks to its start.
  std::vector<std::pair<std::int64_t, std::int64_t>> clips;
  QCoro::Task<std::optional<Micros>> setClip(std::optional<Micros> start, std::optional<Micros> end) override {
    clips.emplace_back(start ? start->count() / 1000 : -1, end ? end->count() / 1000 : -1);
    emitPosition(start.value_or(Micros{0}));
    co_return std::nullopt;
  }
  // The clip that plays reaches its end, as the engine reports it.
  void endClip() {
    if (!clips.empty() && clips.back().second >= 0) emitPosition(Micros(clips.back().second * 1000));
    emitState(false, ProcessingState::completed);
  }
};

// Downloads answer from a script: a written file, or a failure.
class ScriptedTransfer : public AudioTransfer {
 public:
  QString downloadTo;  // empty: the download fails
  std::vector<std::pair<std::int64_t, std::int64_t>> progressSteps = {{0, 0}, {40, 100}, {100, 100}};
  int downloads = 0;
  QStringList seenStatus;  // the screen's status text at each progress step
  std::function<QString()> statusNow;

  QCoro::Task<std::optional<QVariantMap>> getFileInfo(QString) override { co_return std::nullopt; }
  QCoro::Task<QString> getFileMd5(QString) override { co_return QString(); }
  QCoro::Task<QString> uploadAudio(QString, QString, Progress) override { co_return QString(); }
  QCoro::Task<QString> downloadAudio(QString, QString, QString, QString, Progress progress) override {
    ++downloads;
    if (statusNow) seenStatus << statusNow();
    for (const auto& [done, total] : progressSteps) {
      progress(done, total);
      if (statusNow) seenStatus << statusNow();
    }
    if (downloadTo.isEmpty()) throw std::runtime_error("connection error");
    writeAll(downloadTo, "ID3 downloaded");
    const QString path = downloadTo;  // g++ 12 moves a member named in co_return
    co_return path;
  }
  QString friendlyError(const std::exception& error) const override { return QString::fromUtf8(error.what()); }
};

class CountingWakeLock : public WakeLock {
 public:
  int held = 0;
  int enables = 0;
  void enable() override {
    ++held;
    ++enables;
  }
  void disable() override { --held; }
};

// The library's fixture with the player screen's collaborators: a folder
// with files on disk, sentences with times, the fake player and a scaffold
// on which the player is the top route.
class PlayerTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    _audio.reset();
    auto player = std::make_unique<SteppingPlayer>();
    _player = player.get();
    _audioService = std::make_unique<AudioService>(std::move(player));
    _audio = std::make_unique<AudioProvider>(*_audioService);
    _words = std::make_unique<WordProvider>();
    _folder = addFolder(QStringLiteral("晨读"));
  }
  void TearDown() override {
    _page.reset();
    _words.reset();
    LibraryTest::TearDown();
  }

  std::shared_ptr<AudioFile> addLocalFile(const QString& name) {
    return addFile(_folder->id, name, 90, StorageType::external, outsideFile(name));
  }
  std::shared_ptr<Sentence> addTimed(const QString& fileId, const QString& id, double start, double end,
                                     const QString& text = QStringLiteral("A line"),
                                     const QString& chinese = QString()) {
    auto s = std::make_shared<Sentence>();
    s->id = id;
    s->audioFileId = fileId;
    s->startTime = start;
    s->endTime = end;
    s->englishText = text;
    s->chineseText = chinese;
    storage().addSentences({s});
    return s;
  }
  PlayerPageState& makePage(const QString& fileId, std::optional<qint64> initialPosition = std::nullopt) {
    _page = std::make_unique<PlayerPageState>();
    _page->setDialogHost(&_host);
    _page->setScaffold(&_scaffold);
    _page->setAudioService(_audioService.get());
    _page->setAudioProvider(_audio.get());
    _page->setWordProviderObject(_words.get());
    _page->setTransfer(&_transfer);
    _page->setFilePicker(&_picker);
    _page->setWakeLock(&_wakeLock);
    _page->setAudioFileId(fileId);
    if (initialPosition) _page->setInitialPosition(*initialPosition);
    _scaffold.pushRoute(PageSpec{QStringLiteral("PlayerPage"), {}});
    return *_page;
  }
  // Loads the file and lets the player's first events arrive.
  PlayerPageState& openLoaded(const QString& fileId, std::optional<qint64> initialPosition = std::nullopt) {
    PlayerPageState& page = makePage(fileId, initialPosition);
    await(page.loadAudioFile());
    spin(0);
    return page;
  }
  void position(std::int64_t ms) { _player->emitPosition(Micros(ms * 1000)); }
  QStringList snackTexts() const {
    QStringList texts;
    for (const auto& [text, duration] : _host.snackBars) texts << text;
    return texts;
  }
  QStringList confirmTitles() const {
    QStringList titles;
    for (const auto& c : _host.confirms) titles << c.title;
    return titles;
  }

  SteppingPlayer* _player = nullptr;
  std::unique_ptr<WordProvider> _words;
  ScriptedTransfer _transfer;
  CountingWakeLock _wakeLock;
  std::shared_ptr<Folder> _folder;
  std::unique_ptr<PlayerPageState> _page;
};

// The player over one file of timed sentences, drilled by training modes
// kept for its folder; a clip's end is told to the screen at once.
class DrillTest : public PlayerTest {
 protected:
  using Clip = std::pair<std::int64_t, std::int64_t>;
  // The file "talk.mp3" with two sentences: 0–4 s and 5–9 s.
  void addTalkWithTwoLines() {
    _file = addLocalFile(QStringLiteral("talk.mp3"));
    addTimed(_file->id, "s1", 0, 4000, "First line", "第一句");
    addTimed(_file->id, "s2", 5000, 9000, "Second line", "第二句");
  }
  PlayerPageState& openWith(const TrainingModes& modes) {
    storage().saveTrainingModesForFolder(_folder->id, modes.encode());
    return openLoaded(_file->id);
  }
  void endClip() {
    _player->endClip();
    spin(0);
  }
  std::shared_ptr<AudioFile> _file;
};

}  // namespace sonavi::test
