#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QUuid>
#include <deque>
#include <map>
#include <memory>

#include "audio/audio_test_support.h"
#include "models/app_settings.h"
#include "models/audio_file.h"
#include "models/folder.h"
#include "models/playback_state.h"
#include "models/sentence.h"
#include "providers/audio_provider.h"
#include "providers/folder_provider.h"
#include "services/audio/audio_service.h"
#include "support/fake_dialog_host.h"
#include "support/store_fixture.h"
#include "utils/date_utils.h"
#include "widgets/shared/file_picker.h"
#include "widgets/frame/desktop_scaffold.h"

namespace sonavi::test {

// A file picker that answers from a script: each call takes the next list
// (an empty list = cancelled) and records what it was asked.
class ScriptedFilePicker : public FilePicker {
 public:
  std::deque<QStringList> answers;
  std::vector<FilePickRequest> requests;

  // The request is recorded before the script is looked at, so a call beyond the script's end is
  // still counted. Such a call gets an empty list, the same as a cancelled dialog.
  QCoro::Task<QStringList> pickFiles(FilePickRequest request) override {
    requests.push_back(request);
    if (answers.empty()) co_return QStringList{};
    // Copied out first, because pop_front destroys the element that front() refers to.
    QStringList answer = answers.front();
    answers.pop_front();
    co_return answer;
  }
};

// The store in a temporary directory, the two state holders over a fake
// player, a scripted dialog host and a scaffold, and helpers to make records.
class LibraryTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Imports measure their copies with players from this backend.
    registerAudioPlayerBackend([this]() -> std::unique_ptr<AudioPlayer> {
      auto player = std::make_unique<FakeAudioPlayer>();
      // Read through this each time a player is created, so a test may change _unplayable or
      // _probeDuration after SetUp; players that already exist keep their old values.
      player->badPaths = _unplayable;
      player->durationOnLoad = _probeDuration;
      return player;
    });
    // This player is made directly and not by the backend above, so _unplayable and _probeDuration
    // do not affect it.
    _audioService = std::make_unique<AudioService>(std::make_unique<FakeAudioPlayer>());
    _audio = std::make_unique<AudioProvider>(*_audioService);
    _folders = std::make_unique<FolderProvider>();
  }
  void TearDown() override {
    // The provider was built on a reference to the service, so it has to go first.
    _audio.reset();
    _audioService.reset();
    StoreTest::TearDown();
  }

  std::shared_ptr<Folder> addFolder(const QString& name, const QString& id = QString()) {
    auto folder = std::make_shared<Folder>();
    folder->id = id.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : id;
    folder->name = name;
    // The same time for every folder added here; a test about creation order has to set its own
    // times.
    folder->createdAt = DateTime::local(2024, 3, 5, 10, 0);
    storage().addFolder(folder);
    return folder;
  }
  std::shared_ptr<AudioFile> addFile(const QString& folderId, const QString& name, std::int64_t seconds = 60,
                                     StorageType type = StorageType::external, const QString& path = QString()) {
    auto file = std::make_shared<AudioFile>();
    file->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    file->folderId = folderId;
    file->fileName = name;
    file->filePath = path;
    file->duration = seconds;
    file->storageType = type;
    file->createdAt = AppDateUtils::now();
    // Worked out before the file is added, so the new file does not count itself: after a highest
    // position of 2 it gets 3.
    file->sortOrder = storage().getMaxSortOrder(folderId) + 1;
    // A fixed time in the past, so an update made by the code under test can be told from this
    // one.
    file->updatedAt = DateTime::local(2024, 4, 9, 8, 0);
    storage().addAudioFile(file);
    return file;
  }
  std::shared_ptr<Sentence> addSentence(const QString& audioFileId, const QString& id) {
    auto sentence = std::make_shared<Sentence>();
    sentence->id = id;
    sentence->audioFileId = audioFileId;
    sentence->englishText = QStringLiteral("Old line");
    storage().addSentences({sentence});
    return sentence;
  }
  void savePlayback(const QString& folderId, const QString& fileId, const QString& fileName, std::int64_t position,
                    std::int64_t duration) {
    auto state = std::make_shared<PlaybackState>();
    state->folderId = folderId;
    state->audioFileId = fileId;
    state->fileName = fileName;
    state->position = position;
    state->duration = duration;
    state->updatedAt = AppDateUtils::now();
    storage().savePlaybackStateDirect(state);
  }
  void logIn() {
    auto settings = storage().getSettings();
    settings->token = QStringLiteral("token-for-tests");
    storage().saveSettings(settings);
  }
  // A file outside the data directory, as the picker would hand it over.
  QString outsideFile(const QString& name, const QByteArray& bytes = "ID3 audio") {
    QDir().mkpath(_outside.path());
    const QString path = _outside.file(name);
    writeAll(path, bytes);
    return path;
  }

  FakeDialogHost _host;
  ScriptedFilePicker _picker;
  DesktopScaffoldState _scaffold;
  TempDir _outside;
  std::set<QString> _unplayable;
  // In microseconds, 125.4 seconds: not a whole number, while AudioFile durations are kept in
  // whole seconds.
  std::optional<Micros> _probeDuration = Micros(125'400'000);
  // Members are destroyed in reverse order, so keeping the service above the provider lets the
  // provider go first here too.
  std::unique_ptr<AudioService> _audioService;
  std::unique_ptr<AudioProvider> _audio;
  std::unique_ptr<FolderProvider> _folders;
};

}  // namespace sonavi::test
