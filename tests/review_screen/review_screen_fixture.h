/*
 * Builds the review screen's state without its user interface and joins it to a temporary store
 * and to fakes. Tests fill the store through the helpers, run a flow on _state, and then look at
 * _host, _player, _ttsPlayers or the review history to see what came out. The state gets its
 * services as plain pointers, so they have to outlive it. Helpers that take no group use the
 * default group, which SetUp stores first.
 */
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <memory>
#include <vector>

#include "audio/audio_test_support.h"
#include "models/app_settings.h"
#include "models/audio_file.h"
#include "models/folder.h"
#include "models/group.h"
#include "models/sentence.h"
#include "models/sentence_word.h"
#include "models/word.h"
#include "screens/review/review_page.h"
#include "providers/stats_provider.h"
#include "providers/word_provider.h"
#include "scripted_server.h"
#include "services/audio/audio_service.h"
#include "services/cloud/cloud_paths.h"
#include "services/cloud/ecdict_service.h"
#include "services/review/review_algorithm.h"
#include "support/fake_dialog_host.h"
#include "support/fixed_clock.h"
#include "support/store_fixture.h"

namespace sonavi::test {

// A fake player that also records the clips it is given, in milliseconds.
class ClipRecordingPlayer : public FakeAudioPlayer {
 public:
  // One recorded call. A bound that was not given is stored as -1, so it cannot be confused with a
  // start at 0.
  struct ClipCall {
    std::int64_t startMs;
    std::int64_t endMs;
  };
  std::vector<ClipCall> clips;

  // Notes the request and finishes without suspending or giving a duration.
  QCoro::Task<std::optional<Micros>> setClip(std::optional<Micros> start, std::optional<Micros> end) override {
    // Microseconds become whole milliseconds by integer division, so 1500999 is recorded as 1500.
    clips.push_back({start ? start->count() / 1000 : -1, end ? end->count() / 1000 : -1});
    co_return std::nullopt;
  }
};

// The store in a temporary directory at a fixed time, the review state over
// a fake shared player, pronunciation players from a fake backend, the word
// and statistics state holders, a scripted dialog host, and the dictionary
// pointed at a scripted server.
class ReviewScreenTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // The clock comes before the first record, so that the time stamps made in the tests are
    // predictable.
    _clock = std::make_unique<FixedClock>(DateTime::utc(2024, 6, 1, 12, 0));
    storage().addGroup(Group::defaultGroup());
    CloudPaths::setDocumentsDirectory(_dir.path());
    _server = std::make_unique<ScriptedServer>();
    // Dictionary lookups get a not-found answer unless a test scripts another one, so no test
    // depends on a network.
    _server->on("GET", "/api/ecdict/query", Answer{404, R"({"error":"not found"})"});
    // The service is a shared instance, so every SetUp has to point it at the server of its own
    // test.
    EcdictService::instance().http().setBaseUrl(_server->url());
    registerAudioPlayerBackend([this]() -> std::unique_ptr<AudioPlayer> {
      auto player = std::make_unique<FakeAudioPlayer>();
      // The caller owns the player. This pointer is only for looking at it and is valid no longer
      // than the player itself.
      _ttsPlayers.push_back(player.get());
      return player;
    });
    auto shared = std::make_unique<ClipRecordingPlayer>();
    // The pointer is taken before the player moves into the audio service, and it dangles once
    // _audio is reset.
    _player = shared.get();
    _audio = std::make_unique<AudioService>(std::move(shared));
    _words = std::make_unique<WordProvider>();
    _stats = std::make_unique<StatsProvider>();
    _state = std::make_unique<ReviewPageState>();
    _state->setDialogHost(&_host);
    _state->setAudioService(_audio.get());
    _state->setWordProvider(_words.get());
    _state->setStatsProvider(_stats.get());
  }
  void TearDown() override {
    // The state goes first because it holds pointers to the objects released after it.
    _state.reset();
    _words.reset();
    _stats.reset();
    _audio.reset();
    _server.reset();
    // Lets work still queued by the destroyed objects run while the clock and the store exist.
    spin(20);
    _clock.reset();
    StoreTest::TearDown();
  }

  // A word due an hour ago (never rated unless told otherwise).
  std::shared_ptr<Word> addWord(const QString& text, const QString& groupId = QStringLiteral("default"),
                                std::int64_t interval = 0, double ease = 2.5) {
    auto word = ReviewAlgorithm::createNewWord(text, groupId);
    word->interval = interval;
    word->easeFactor = ease;
    // Set back by 3600 seconds, so the word is already due although the clock stands still.
    word->nextReview = _clock->now().addMicros(-3600LL * 1000000);
    storage().addWord(word);
    return storage().getWord(text);
  }
  // Pass false for onDisk to get a record whose file is missing, or whose file the test writes
  // itself.
  std::shared_ptr<AudioFile> addAudioFile(const QString& id, bool onDisk = true) {
    auto file = std::make_shared<AudioFile>();
    file->id = id;
    file->folderId = QStringLiteral("folder-1");
    file->fileName = id + QStringLiteral(".mp3");
    file->filePath = _dir.file(id + QStringLiteral(".mp3"));
    // These three bytes make the file exist but hold no sound, so a test that cuts clips needs a
    // real file instead.
    if (onDisk) writeAll(file->filePath, "ID3");
    storage().addAudioFile(file);
    return file;
  }
  // A sentence in the review pool, due now.
  std::shared_ptr<Sentence> addSentence(const QString& id, double start, double end,
                                        const QString& groupId = QStringLiteral("default"),
                                        const QString& audioFileId = QStringLiteral("file-1")) {
    auto sentence = std::make_shared<Sentence>();
    sentence->id = id;
    sentence->audioFileId = audioFileId;
    sentence->startTime = start;
    sentence->endTime = end;
    sentence->englishText = QStringLiteral("Sentence ") + id;
    sentence->chineseText = QStringLiteral("句子 ") + id;
    storage().addSentences({sentence});
    storage().addSentenceToReviewPool(id, groupId);
    auto stored = storage().getSentenceById(id);
    // This has to follow the pooling, which sets a schedule of its own. A sentence pooled at this
    // very instant would not count as due yet.
    stored->nextReview = _clock->now().addMicros(-3600LL * 1000000);  // the fixed clock does not move
    stored->save();
    return stored;
  }
  void link(const QString& sentenceId, const QString& word) {
    auto l = std::make_shared<SentenceWord>();
    l->sentenceId = sentenceId;
    l->word = word;
    l->addedAt = _clock->now();
    storage().addSentenceWord(l);
  }
  // Changes one field of the stored settings and saves them whole, so the other settings keep
  // their values.
  void setCurrentGroup(const QString& id) {
    auto settings = storage().getSettings();
    settings->currentGroupId = id;
    storage().saveSettings(settings);
  }
  int historyCount() { return static_cast<int>(box("review_history").length()); }

  std::unique_ptr<FixedClock> _clock;
  std::unique_ptr<ScriptedServer> _server;
  FakeDialogHost _host;
  ClipRecordingPlayer* _player = nullptr;
  std::vector<FakeAudioPlayer*> _ttsPlayers;
  std::unique_ptr<AudioService> _audio;
  std::unique_ptr<WordProvider> _words;
  std::unique_ptr<StatsProvider> _stats;
  std::unique_ptr<ReviewPageState> _state;
};

}  // namespace sonavi::test
