// Recognition of real speech by the service's default recogniser: speech made here with espeak-ng
// and sox, uploaded, recognised, and compared with the words spoken and the times they were
// spoken at; other audio formats; audio that is no audio; a service that ends during a task.
#include <signal.h>

#include <algorithm>
#include <cstring>

#include "service_fixture.h"
#include "spoken_audio.h"
#include "recognition/word_error_rate.h"

namespace sonavi::service::test {
namespace {

// The Whisper recogniser with the tests' tiny model: measured on these texts it gets none of the
// words wrong in any format, and one of 29 on the eight sentences (the recognition bench gives
// the figures on more). Audio decoded wrongly or recognised with the wrong model gets almost all
// wrong.
constexpr double kMostWordErrors = 0.2;
// pocketsphinx is small and the voice synthetic: measured on these texts it gets 21% (WAV, Ogg)
// to 43% (MP3) of the words wrong, and 36% on the eight sentences.
constexpr double kMostPocketsphinxWordErrors = 0.6;
// Sentence times against the times the speech was put at. Measured within 150 ms, the MP3
// encoder's delay included.
constexpr double kTimeToleranceMs = 400;

// Seconds of audio in a PCM WAV file, from its "fmt " and "data" chunks.
double wavSeconds(const std::filesystem::path& path) {
  const std::string bytes = readFile(path);
  auto le = [&bytes](std::size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
  };
  uint32_t byteRate = 0;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const uint32_t size = le(at + 4, 4);
    if (id == "fmt ") byteRate = le(at + 16, 4);
    if (id == "data" && byteRate > 0) return static_cast<double>(std::min<std::size_t>(size, bytes.size() - at - 8)) / byteRate;
    at += 8 + size + (size & 1);
  }
  ADD_FAILURE() << "no audio in " << path;
  return 0;
}

struct Cue {
  std::string text;
  double startMs, endMs;
};

struct Speech {
  std::filesystem::path wav;
  std::vector<Cue> cues;
  std::string text() const {
    std::string all;
    for (const auto& cue : cues) all += cue.text + " ";
    return all;
  }
};

// The sentences spoken by espeak-ng (a Klatt voice, 150 words a minute), each cut to its sound,
// after half a second of silence and with the pause after each: known cue times.
Speech speak(const std::filesystem::path& dir, const std::vector<std::string>& sentences, double pauseS) {
  std::filesystem::create_directories(dir);
  Speech speech{dir / "speech.wav", {}};
  const std::string rate = "22050";
  const auto silence = [&](const std::filesystem::path& file, double seconds) {
    EXPECT_TRUE(runTool({"sox", "-D", "-n", "-r", rate, "-c", "1", "-b", "16", file.string(), "trim", "0",
                         std::to_string(seconds)}));
  };
  std::vector<std::string> join = {"sox", "-D", (dir / "lead.wav").string()};
  silence(dir / "lead.wav", 0.5);
  silence(dir / "pause.wav", pauseS);
  double at = 0.5;
  for (std::size_t i = 0; i < sentences.size(); ++i) {
    const auto raw = dir / ("raw" + std::to_string(i) + ".wav");
    const auto cut = dir / ("cut" + std::to_string(i) + ".wav");
    EXPECT_TRUE(runTool({"espeak-ng", "-v", "en-us+klatt", "-s", "150", "-w", raw.string(), sentences[i]}));
    EXPECT_TRUE(runTool({"sox", "-D", raw.string(), "-r", rate, "-c", "1", "-b", "16", cut.string(), "silence", "1", "0.01",
                         "0.5%", "reverse", "silence", "1", "0.01", "0.5%", "reverse"}));
    const double length = wavSeconds(cut);
    speech.cues.push_back({sentences[i], at * 1000, (at + length) * 1000});
    join.push_back(cut.string());
    join.push_back((dir / "pause.wav").string());
    at += length + pauseS;
  }
  join.push_back(speech.wav.string());
  EXPECT_TRUE(runTool(join));
  return speech;
}

// Letters, digits, apostrophes and spaces only, in lower case.
std::string lettersOf(const std::string& text) {
  std::string out;
  for (const char c : text)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '\'' || c == ' ')
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string sentencesText(const Json& result) {
  std::string all;
  for (const auto& s : result["sentences"]) all += s["text"].get<std::string>() + " ";
  return all;
}

class SpeechRecognitionTest : public ServiceTest {
 protected:
  // A short lease, so that a task whose service was brought down is taken back soon.
  std::vector<std::string> serviceArgs() const override {
    return {"--dev", "--starting-balance", "1000", "--asr-lease-ms", "1500", "--recogniser", "whisper",
            "--asr-model", "tiny", "--asr-threads", "2"};
  }
  void SetUp() override {
    ServiceTest::SetUp();
    _login = login("a@example.com");
    std::filesystem::create_directories(_audio);
  }
  std::string upload(const std::filesystem::path& file) {
    auto api = as(_login);
    const std::string name = file.filename().string();
    auto uploaded = api.upload({{"file", readFile(file), name, "application/octet-stream"},
                                {"filename", name, "", ""},
                                {"folderId", "f1", "", ""}});
    EXPECT_EQ(statusOf(uploaded), 200);
    return bodyOf(uploaded).value("objectKey", "");
  }
  std::string trigger(const std::string& objectKey) {
    auto started = as(_login).post("/api/asr-trigger", {{"objectKey", objectKey}});
    EXPECT_EQ(statusOf(started), 200);
    return bodyOf(started).value("taskId", "");
  }
  // Polls until the answer is no longer 501; gives that answer.
  httplib::Result finished(const std::string& taskId) {
    auto api = as(_login);
    for (int i = 0; i < 1200; ++i) {
      auto answer = api.get("/api/asr-query", {{"taskId", taskId}});
      if (statusOf(answer) != 501) return answer;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "the task did not finish";
    return api.get("/api/asr-query", {{"taskId", taskId}});
  }
  // Polls until a worker has the task; gives the 501's developer text then.
  std::string waitUntilRunning(const std::string& taskId) {
    auto api = as(_login);
    std::string message;
    for (int i = 0; i < 800 && message.find("running") == std::string::npos; ++i) {
      auto answer = api.get("/api/asr-query", {{"taskId", taskId}});
      EXPECT_EQ(statusOf(answer), 501);
      EXPECT_EQ(codeOf(answer), "TASK_RUNNING");
      message = bodyOf(answer).value("message", "");
      if (message.find("running") == std::string::npos) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_NE(message.find("running"), std::string::npos) << message;
    return message;
  }
  int64_t balance() { return bodyOf(as(_login).get("/api/user/balance"))["balance"]; }
  // Each found sentence against the cue at its place.
  void expectSentencesAt(const Json& result, const Speech& speech) {
    ASSERT_EQ(result["sentences"].size(), speech.cues.size()) << result.dump();
    for (std::size_t i = 0; i < speech.cues.size(); ++i) {
      const Json& s = result["sentences"][i];
      EXPECT_NEAR(s["startTime"].get<double>(), speech.cues[i].startMs, kTimeToleranceMs) << i;
      EXPECT_NEAR(s["endTime"].get<double>(), speech.cues[i].endMs, kTimeToleranceMs) << i;
    }
  }

  // Each sentence carries its words: in time order, within the sentence, and together its text.
  static void expectWordsOfSentences(const Json& result) {
    for (const Json& s : result["sentences"]) {
      SCOPED_TRACE(s.dump());
      ASSERT_TRUE(s.contains("words"));
      ASSERT_TRUE(s["words"].is_array());
      ASSERT_FALSE(s["words"].empty());
      std::string joined;
      int64_t previous = s["startTime"];
      for (const Json& w : s["words"]) {
        ASSERT_TRUE(w["text"].is_string());
        const int64_t start = w["startTime"], end = w["endTime"];
        EXPECT_GE(start, previous);
        EXPECT_LE(start, end);
        EXPECT_LE(end, s["endTime"].get<int64_t>());
        previous = start;
        joined += (joined.empty() ? "" : " ") + w["text"].get<std::string>();
      }
      EXPECT_EQ(s["words"].front()["startTime"], s["startTime"]);
      EXPECT_EQ(s["words"].back()["endTime"], s["endTime"]);
      // The same words as the text (which may end with another mark than the last word).
      EXPECT_EQ(lettersOf(s["text"]), lettersOf(joined)) << joined;
    }
  }
  // The speech worker the service started, once it runs.
  pid_t workerPid() {
    for (int i = 0; i < 400; ++i) {
      const auto found = childrenRunning(service().pid(), "speech_worker.py");
      if (!found.empty()) return found.front();
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ADD_FAILURE() << "no speech worker runs";
    return -1;
  }

  Login _login;
  std::filesystem::path _audio = _dir.path() / "audio";
};

// Eight sentences with pauses of 2 s: about 35 s of audio, recognised in two chunks.
const std::vector<std::string> kEightSentences = {
    "Good morning, everyone.",
    "Today we are going to talk about the weather.",
    "It has been raining all week.",
    "The forecast says the sun will come out tomorrow.",
    "My brother works at a hospital in the city.",
    "We usually have dinner at seven o'clock.",
    "She bought three books and a new pen.",
    "Thank you very much for your help."};

const std::vector<std::string> kTwoSentences = {"It has been raining all week.",
                                                "They are planning a trip to the mountains."};

TEST_F(SpeechRecognitionTest, TwoSentencesComeBackAsTwoTimedSentencesWithTheirWords) {
  const Speech speech = speak(_audio, kTwoSentences, 1.5);
  const std::string taskId = trigger(upload(speech.wav));
  const auto done = finished(taskId);
  ASSERT_EQ(statusOf(done), 200);
  const Json result = bodyOf(done);
  expectSentencesAt(result, speech);
  EXPECT_LT(wordErrorRate(speech.text(), sentencesText(result)), kMostWordErrors) << sentencesText(result);
  // Shown as sentences: an upper-case first letter and a full stop; no translation model is
  // installed, and the translation is never the English text.
  for (const auto& s : result["sentences"]) {
    const std::string text = s["text"];
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(text.front()))) << text;
    EXPECT_EQ(text.back(), '.') << text;
  }
  expectWordsOfSentences(result);
  EXPECT_EQ(result["translations"], Json::array({"", ""}));
}

// Lesson audio says each sentence again and again on purpose: every repeat is its own sentence
// at its own time, not taken for a decoding loop (four of a short sentence in one window were cut
// to one, and a window that repeats itself was decoded again at random and came back with
// sentences missing). One word of a sentence may be misheard.
TEST_F(SpeechRecognitionTest, SentencesALessonRepeatsComeBackOncePerRepeat) {
  const std::vector<std::pair<std::string, int>> lesson = {
      {"Open the window, please.", 4}, {"Where is the train station?", 3}, {"I would like a cup of tea.", 4}};
  std::vector<std::string> said;
  for (const auto& [sentence, times] : lesson) said.insert(said.end(), static_cast<std::size_t>(times), sentence);
  const Speech speech = speak(_audio, said, 1.0);
  const auto done = finished(trigger(upload(speech.wav)));
  ASSERT_EQ(statusOf(done), 200);
  const Json result = bodyOf(done);
  expectSentencesAt(result, speech);
  for (std::size_t i = 0; i < speech.cues.size(); ++i) {
    const std::string& cue = speech.cues[i].text;
    const std::string found = result["sentences"][i]["text"];
    const auto words = static_cast<double>(std::count(cue.begin(), cue.end(), ' ') + 1);
    EXPECT_LE(wordErrorRate(cue, found) * words, 1.0 + 1e-9) << i << ": " << found;
  }
  expectWordsOfSentences(result);
}

// The small offline recogniser stays for a machine without the speech worker.
class PocketsphinxRecognitionTest : public SpeechRecognitionTest {
 protected:
  std::vector<std::string> serviceArgs() const override {
    return {"--dev", "--starting-balance", "1000", "--recogniser", "pocketsphinx"};
  }
};

TEST_F(PocketsphinxRecognitionTest, TwoSentencesComeBackWithTheirWords) {
  const Speech speech = speak(_audio, kTwoSentences, 1.5);
  const auto done = finished(trigger(upload(speech.wav)));
  ASSERT_EQ(statusOf(done), 200);
  const Json result = bodyOf(done);
  expectSentencesAt(result, speech);
  EXPECT_LT(wordErrorRate(speech.text(), sentencesText(result)), kMostPocketsphinxWordErrors) << sentencesText(result);
  expectWordsOfSentences(result);
}

// Audio without speech (silence, tones, hiss) gives no sentences rather than made-up text.
TEST_F(SpeechRecognitionTest, AudioWithoutSpeechGivesNoSentences) {
  const auto file = _audio / "music.wav";
  ASSERT_TRUE(runTool({"sox", "-D", "-n", "-r", "16000", "-c", "1", "-b", "16", file.string(), "synth", "12",
                       "sine", "220-440", "sine", "330", "sine", "550", "tremolo", "3", "60", "gain", "-12", "pad",
                       "3", "3"}));
  const auto noise = _audio / "noise.wav";
  ASSERT_TRUE(runTool({"sox", "-D", "-n", "-r", "16000", "-c", "1", "-b", "16", noise.string(), "synth", "6",
                       "pinknoise", "gain", "-30"}));
  for (const auto& audio : {file, noise}) {
    SCOPED_TRACE(audio.filename().string());
    const auto done = finished(trigger(upload(audio)));
    ASSERT_EQ(statusOf(done), 200);
    EXPECT_EQ(bodyOf(done)["sentences"], Json::array()) << bodyOf(done).dump();
    EXPECT_EQ(bodyOf(done)["translations"], Json::array());
  }
}

// The speech worker is killed during a task: the task fails and its points go back, and the next
// task gets a new worker.
TEST_F(SpeechRecognitionTest, AWorkerThatEndsFailsItsTaskAndTheNextTaskGetsANewOne) {
  std::vector<std::string> many;
  for (int i = 0; i < 4; ++i) many.insert(many.end(), kEightSentences.begin(), kEightSentences.end());
  const Speech longSpeech = speak(_audio / "long", many, 2.0);
  const std::string taskId = trigger(upload(longSpeech.wav));
  ASSERT_LT(balance(), 1000);
  waitUntilRunning(taskId);
  const pid_t worker = workerPid();
  ASSERT_GT(worker, 0);
  ASSERT_EQ(::kill(worker, SIGKILL), 0);
  const auto failed = finished(taskId);
  EXPECT_EQ(statusOf(failed), 500);
  EXPECT_EQ(codeOf(failed), "ASR_FAILED");
  EXPECT_EQ(balance(), 1000);

  const Speech speech = speak(_audio, kTwoSentences, 1.5);
  const auto done = finished(trigger(upload(speech.wav)));
  ASSERT_EQ(statusOf(done), 200);
  expectSentencesAt(bodyOf(done), speech);
  EXPECT_NE(workerPid(), worker);
}

// A worker that takes longer than a task may is ended: the task fails and its points go back.
TEST_F(SpeechRecognitionTest, AWorkerPastItsTimeLimitFailsItsTask) {
  auto args = serviceArgs();
  args.insert(args.end(), {"--asr-base-seconds", "0", "--asr-time-factor", "0.001"});
  restart(args);
  std::vector<std::string> many;
  for (int i = 0; i < 4; ++i) many.insert(many.end(), kEightSentences.begin(), kEightSentences.end());
  const Speech speech = speak(_audio, many, 2.0);
  const std::string taskId = trigger(upload(speech.wav));
  ASSERT_LT(balance(), 1000);
  const auto answer = finished(taskId);
  EXPECT_EQ(statusOf(answer), 500);
  EXPECT_EQ(codeOf(answer), "ASR_FAILED");
  EXPECT_EQ(balance(), 1000);
  EXPECT_TRUE(childrenRunning(service().pid(), "speech_worker.py").empty());
}

// A worker that grows past its memory limit is ended: the task fails and its points go back.
TEST_F(SpeechRecognitionTest, AWorkerPastItsMemoryLimitFailsItsTask) {
  auto args = serviceArgs();
  args.insert(args.end(), {"--asr-memory-mb", "64"});
  restart(args);
  const Speech speech = speak(_audio, kTwoSentences, 1.5);
  const std::string taskId = trigger(upload(speech.wav));
  ASSERT_LT(balance(), 1000);
  const auto answer = finished(taskId);
  EXPECT_EQ(statusOf(answer), 500);
  EXPECT_EQ(codeOf(answer), "ASR_FAILED");
  EXPECT_EQ(balance(), 1000);
}

TEST_F(SpeechRecognitionTest, CompressedFormatsAreDecoded) {
  const Speech speech = speak(_audio, kTwoSentences, 1.5);
  struct Format {
    const char* name;
    std::vector<std::string> encode;
  };
  const auto in = speech.wav.string();
  const Format formats[] = {
      {"talk.mp3", {"sox", "-D", in, (_audio / "talk.mp3").string()}},
      {"talk.ogg", {"sox", "-D", in, (_audio / "talk.ogg").string()}},
      {"talk.m4a", {"ffmpeg", "-nostdin", "-loglevel", "error", "-i", in, "-c:a", "aac", "-b:a", "64k",
                    (_audio / "talk.m4a").string()}},
  };
  // All three are started at once: one recogniser takes them in turn.
  std::vector<std::string> tasks;
  for (const auto& format : formats) {
    ASSERT_TRUE(runTool(format.encode)) << format.name;
    tasks.push_back(trigger(upload(_audio / format.name)));
  }
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    SCOPED_TRACE(formats[i].name);
    const auto done = finished(tasks[i]);
    ASSERT_EQ(statusOf(done), 200);
    const Json result = bodyOf(done);
    expectSentencesAt(result, speech);
    EXPECT_LT(wordErrorRate(speech.text(), sentencesText(result)), kMostWordErrors) << sentencesText(result);
  }
}

TEST_F(SpeechRecognitionTest, AFileThatIsNotAudioFailsAndItsPointsGoBack) {
  const auto file = _audio / "talk.mp3";
  std::ofstream(file) << std::string(30000, 'x') << "this is a text file, not audio\n";
  const std::string taskId = trigger(upload(file));
  ASSERT_LT(balance(), 1000);
  const auto answer = finished(taskId);
  EXPECT_EQ(statusOf(answer), 500);
  EXPECT_EQ(codeOf(answer), "ASR_FAILED");
  EXPECT_EQ(balance(), 1000);
  const Json history = bodyOf(as(_login).get("/api/user/balance/transactions"));
  ASSERT_GE(history["transactions"].size(), 2u);
  EXPECT_EQ(history["transactions"][0]["transType"], 3);
  EXPECT_EQ(history["transactions"][0]["transPoints"], -history["transactions"][1]["transPoints"].get<int64_t>());
  // Asked again, the same answer and no second refund.
  EXPECT_EQ(statusOf(as(_login).get("/api/asr-query", {{"taskId", taskId}})), 500);
  EXPECT_EQ(balance(), 1000);
}

std::string taskColumn(const std::filesystem::path& dataDir, const std::string& taskId, const char* column) {
  return runOnDatabase(dataDir, std::string("SELECT ") + column + " FROM asr_tasks WHERE task_id = ?1", {taskId})
      .value.value_or("");
}

class RecognitionRestartTest : public SpeechRecognitionTest, public ::testing::WithParamInterface<int> {};

// The service ends while the task is being recognised, stopped or brought down: after the next
// start the task is recognised from the start, and charged once.
TEST_P(RecognitionRestartTest, ATaskUnderWayWhenTheServiceEndsIsRecognisedAfterTheNextStart) {
  const Speech speech = speak(_audio, kEightSentences, 2.0);
  const std::string taskId = trigger(upload(speech.wav));
  const int64_t charged = balance();
  // Its 501 tells how far it is.
  EXPECT_NE(waitUntilRunning(taskId).find("s recognised"), std::string::npos);

  service().terminate(GetParam());
  ASSERT_EQ(taskColumn(_dir.path(), taskId, "status"), GetParam() == SIGKILL ? "running" : "queued");
  restart(serviceArgs());
  const auto done = finished(taskId);
  ASSERT_EQ(statusOf(done), 200);
  const Json result = bodyOf(done);
  expectSentencesAt(result, speech);
  EXPECT_LT(wordErrorRate(speech.text(), sentencesText(result)), kMostWordErrors) << sentencesText(result);
  EXPECT_EQ(balance(), charged);
  EXPECT_EQ(bodyOf(as(_login).get("/api/user/balance/transactions"))["total"], 2);
}

INSTANTIATE_TEST_SUITE_P(Signals, RecognitionRestartTest, ::testing::Values(SIGTERM, SIGKILL),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGKILL ? "Killed" : "Stopped");
                         });

// A task under way both times the service was brought down is not tried a third time: it fails
// at the next start and its points go back.
TEST_F(SpeechRecognitionTest, ATaskUnderWayAtTwoCrashesFailsAndItsPointsGoBack) {
  const Speech speech = speak(_audio, kEightSentences, 2.0);
  const std::string taskId = trigger(upload(speech.wav));
  ASSERT_LT(balance(), 1000);
  for (int crash = 0; crash < 2; ++crash) {
    // Taken by a worker of this service: its first attempt, then (after the lease of the service
    // brought down ran out) the second.
    for (int i = 0; i < 1200 && taskColumn(_dir.path(), taskId, "attempts") != std::to_string(crash + 1); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_EQ(taskColumn(_dir.path(), taskId, "attempts"), std::to_string(crash + 1));
    waitUntilRunning(taskId);
    service().terminate(SIGKILL);
    ASSERT_EQ(taskColumn(_dir.path(), taskId, "status"), "running") << crash;
    restart(serviceArgs());
  }
  const auto answer = finished(taskId);
  EXPECT_EQ(statusOf(answer), 500);
  EXPECT_EQ(codeOf(answer), "ASR_FAILED");
  EXPECT_EQ(balance(), 1000);
}

// Two services on one database: a task one of them is recognising stays its own when the other
// one starts, and is recognised once and charged once.
TEST_F(SpeechRecognitionTest, ATaskAnotherLiveServiceIsRecognisingStaysItsOwn) {
  // About 140 s of speech.
  std::vector<std::string> many;
  for (int i = 0; i < 4; ++i) many.insert(many.end(), kEightSentences.begin(), kEightSentences.end());
  const Speech speech = speak(_audio, many, 2.0);
  // A shorter lease (the later value counts) and one thread, so that the recognition outlasts
  // several leases also on a fast machine.
  auto args = serviceArgs();
  args.insert(args.end(), {"--asr-threads", "1", "--asr-lease-ms", "600"});
  restart(args);
  const std::string taskId = trigger(upload(speech.wav));
  const int64_t charged = balance();
  waitUntilRunning(taskId);
  TempDir secondDir;
  args.insert(args.end(), {"--db", databaseFor(_dir.path()), "--objects", (_dir.path() / "objects").string()});
  ServiceProcess second(secondDir.path(), args);
  // Longer than two leases: the first service keeps renewing its own.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(taskColumn(_dir.path(), taskId, "status"), "running");
  const auto done = finished(taskId);
  ASSERT_EQ(statusOf(done), 200);
  EXPECT_EQ(taskColumn(_dir.path(), taskId, "attempts"), "1");
  EXPECT_EQ(balance(), charged);
  EXPECT_EQ(bodyOf(as(_login).get("/api/user/balance/transactions"))["total"], 2);
}

// Asked for the Whisper recogniser without its model, the service does not start, and says why.
TEST(SpeechWorkerSetupTest, AMissingModelStopsTheStartWithTheReason) {
  TempDir dir;
  const auto errors = dir.path() / "stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> argv = {SONAVI_SERVICE_PATH, "--port", "0", "--db", (dir.path() / "db.sqlite").string(),
                                   "--objects", (dir.path() / "objects").string(), "--recogniser", "whisper",
                                   "--asr-models-dir", (dir.path() / "no-models").string()};
  std::vector<char*> args;
  for (auto& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(readFile(errors).find("the Whisper model is missing"), std::string::npos) << readFile(errors);
}

}  // namespace
}  // namespace sonavi::service::test
