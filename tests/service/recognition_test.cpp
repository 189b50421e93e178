// Recognition: charging, refusal for lack of points, 501 until done, the result's shape.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "service_fixture.h"

namespace sonavi::service::test {
namespace {

// Thirteen seconds of silence as WAV, made with sox: 3 points at one point per started 6 seconds.
std::string thirteenSecondsOfAudio(const std::filesystem::path& dir) {
  // The name is fixed, so a second call in the same directory overwrites the file. The checks here
  // are EXPECT because ASSERT returns without a value and cannot be used in a function that
  // returns a string.
  const auto path = dir / "audio.wav";
  const std::string command = "sox -n -r 8000 -c 1 '" + path.string() + "' trim 0 13";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The starting balance of 5 pays for one thirteen-second task at 3 points and leaves 2, too few
// for a second; the tests of charging and refusal rest on these numbers. The delay of 1500 ms
// keeps a task unfinished long enough to be queried before its result is ready.
class RecognitionTest : public ServiceTest {
 protected:
  std::vector<std::string> serviceArgs() const override {
    return {"--dev", "--starting-balance", "5", "--recogniser", "fixture", "--asr-delay-ms", "1500"};
  }
  void SetUp() override {
    ServiceTest::SetUp();
    _login = login("a@example.com");
    auto api = as(_login);
    // With enableAsr false the upload itself starts no task, so each test begins with all 5 points
    // and an object it can trigger recognition for.
    auto uploaded = api.upload({{"file", thirteenSecondsOfAudio(_dir.path()), "talk.wav", "audio/wav"},
                                {"filename", "talk.wav", "", ""},
                                {"enableAsr", "false", "", ""},
                                {"folderId", "f1", "", ""}});
    ASSERT_EQ(statusOf(uploaded), 200);
    _objectKey = bodyOf(uploaded)["objectKey"];
  }
  Login _login;
  std::string _objectKey;
};

TEST_F(RecognitionTest, TriggerChargesAndQueryAnswers501UntilTheTranscriptIsReady) {
  auto api = as(_login);
  auto started = api.post("/api/asr-trigger", {{"objectKey", _objectKey}});
  ASSERT_EQ(statusOf(started), 200);
  const std::string taskId = bodyOf(started)["taskId"];
  ASSERT_FALSE(taskId.empty());

  EXPECT_EQ(bodyOf(api.get("/api/user/balance"))["balance"], 2);
  const Json history = bodyOf(api.get("/api/user/balance/transactions"));
  // The charge is expected first, ahead of the older entry: -3 points, leaving 5 - 3 = 2.
  ASSERT_EQ(history["transactions"].size(), 2u);
  EXPECT_EQ(history["transactions"][0]["transType"], 2);
  EXPECT_EQ(history["transactions"][0]["transPoints"], -3);
  EXPECT_EQ(history["transactions"][0]["balanceAfter"], 2);

  // This query has to arrive within the 1500 ms recognition delay that began around the trigger;
  // slow steps added before it would let the task finish and turn the 501 into a 200.
  EXPECT_EQ(statusOf(api.get("/api/asr-query", {{"taskId", taskId}})), 501);
  // Leaves 200 ms beyond the configured delay for the task to finish.
  std::this_thread::sleep_for(std::chrono::milliseconds(1700));
  auto done = api.get("/api/asr-query", {{"taskId", taskId}});
  ASSERT_EQ(statusOf(done), 200);
  const Json result = bodyOf(done);
  ASSERT_TRUE(result["sentences"].is_array());
  ASSERT_FALSE(result["sentences"].empty());
  // Translations are matched to sentences by position, so the two arrays need the same length.
  ASSERT_EQ(result["translations"].size(), result["sentences"].size());
  for (const auto& s : result["sentences"]) {
    EXPECT_TRUE(s["text"].is_string());
    EXPECT_TRUE(s["startTime"].is_number());
    EXPECT_TRUE(s["endTime"].is_number());
    EXPECT_LT(s["startTime"].get<double>(), s["endTime"].get<double>());
  }
  for (const auto& t : result["translations"]) EXPECT_TRUE(t.is_string());
  // Asking again answers the same and charges nothing more.
  EXPECT_EQ(bodyOf(api.get("/api/asr-query", {{"taskId", taskId}})), result);
  EXPECT_EQ(bodyOf(api.get("/api/user/balance"))["balance"], 2);
}

// The first trigger takes the balance from 5 to 2 and the second needs 3. The unchanged balance
// and the total of two transactions together show that the refusal neither took points nor left an
// entry in the history.
TEST_F(RecognitionTest, TooFewPointsIsRefusedAndChangesNothing) {
  auto api = as(_login);
  ASSERT_EQ(statusOf(api.post("/api/asr-trigger", {{"objectKey", _objectKey}})), 200);
  auto refused = api.post("/api/asr-trigger", {{"objectKey", _objectKey}});
  EXPECT_EQ(statusOf(refused), 402);
  EXPECT_EQ(codeOf(refused), "INSUFFICIENT_BALANCE");
  EXPECT_EQ(bodyOf(api.get("/api/user/balance"))["balance"], 2);
  EXPECT_EQ(bodyOf(api.get("/api/user/balance/transactions"))["total"], 2);
}

TEST_F(RecognitionTest, AnUploadCanStartRecognitionAndIsUndoneWhenItIsRefused) {
  auto api = as(_login);
  const std::string audio = thirteenSecondsOfAudio(_dir.path());
  // Builds the same form for both uploads, so the only thing that differs between the accepted and
  // the refused one is the balance left.
  auto form = [&] {
    return httplib::MultipartFormDataItems{{"file", audio, "talk.wav", "audio/wav"},
                                           {"filename", "talk.wav", "", ""},
                                           {"enableAsr", "true", "", ""},
                                           {"folderId", "f1", "", ""}};
  };
  auto started = api.upload(form());
  ASSERT_EQ(statusOf(started), 200);
  EXPECT_FALSE(bodyOf(started).value("taskId", "").empty());
  EXPECT_EQ(bodyOf(api.get("/api/user/balance"))["balance"], 2);
  // Counted after the accepted upload, so it includes that object and the one from SetUp. The
  // refused upload must leave this number as it is, which shows that its file does not stay in the
  // store.
  std::size_t objects = 0;
  for (const auto& entry : std::filesystem::directory_iterator(_dir.path() / "objects")) objects += entry.is_regular_file();

  auto refused = api.upload(form());
  EXPECT_EQ(statusOf(refused), 402);
  EXPECT_EQ(codeOf(refused), "INSUFFICIENT_BALANCE");
  std::size_t after = 0;
  for (const auto& entry : std::filesystem::directory_iterator(_dir.path() / "objects")) after += entry.is_regular_file();
  EXPECT_EQ(after, objects);
}

// Another account's task gives the same 404 as a task that does not exist. A missing taskId or an
// objectKey that is not a string gives 400, and an unknown object 404. The balance of 2 at the end
// shows that only the first, valid trigger was charged.
TEST_F(RecognitionTest, TasksBelongToTheirAccount) {
  auto api = as(_login);
  const std::string taskId = bodyOf(api.post("/api/asr-trigger", {{"objectKey", _objectKey}}))["taskId"];
  auto stranger = as(login("b@example.com"));
  EXPECT_EQ(statusOf(stranger.get("/api/asr-query", {{"taskId", taskId}})), 404);
  EXPECT_EQ(statusOf(api.get("/api/asr-query", {{"taskId", "task_unknown"}})), 404);
  EXPECT_EQ(statusOf(api.get("/api/asr-query")), 400);
  EXPECT_EQ(statusOf(api.post("/api/asr-trigger", {{"objectKey", 5}})), 400);
  EXPECT_EQ(statusOf(api.post("/api/asr-trigger", {{"objectKey", "obj_0000"}})), 404);
  EXPECT_EQ(bodyOf(api.get("/api/user/balance"))["balance"], 2);
}

// A 16-bit PCM WAV file whose header claims dataSize bytes of audio at byteRateField bytes a
// second, followed by audioBytes bytes of audio.
std::string wavFile(uint32_t sampleRate, uint16_t channels, uint32_t dataSize, uint32_t byteRateField,
                    std::size_t audioBytes) {
  std::string out;
  // Appends the lowest bytes of the value, least significant first, as WAV headers need: le(16000,
  // 4) writes 80 3e 00 00 in hexadecimal.
  auto le = [&out](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  };
  out += "RIFF";
  // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for the
  // data chunk's header make 36, plus the claimed audio.
  le(36 + dataSize, 4);
  out += "WAVEfmt ";
  le(16, 4);
  le(1, 2);
  le(channels, 2);
  le(sampleRate, 4);
  le(byteRateField, 4);
  // Bytes per sample frame: two for each channel at 16 bits.
  le(channels * 2u, 2);
  le(16, 2);
  out += "data";
  le(dataSize, 4);
  // The real length is independent of dataSize, so the header can claim less or more than the file
  // holds.
  out.append(audioBytes, '\0');
  return out;
}

// A balance of 1000 covers the charges of all cases in each test, so none is refused for lack of
// points and the cost can be read as the drop in balance.
class RecognitionCostTest : public ServiceTest {
 protected:
  std::vector<std::string> serviceArgs() const override {
    return {"--dev", "--starting-balance", "1000", "--recogniser", "fixture"};
  }
};

TEST_F(RecognitionCostTest, TheCostComesFromTheAudioTheFileHolds) {
  struct Case {
    const char* name;
    uint32_t sampleRate;
    uint16_t channels;
    uint32_t dataSizeField;
    uint32_t byteRateField;
    std::size_t audioBytes;
  };
  const std::size_t nineMiB = 9 * 1024 * 1024;
  const Case cases[] = {
      {"a header claiming 0.1 s", 8000, 1, 1600, 16000, nineMiB},
      {"a byte rate field far above the format's", 16000, 1, 1000000, 100000000, 1000000},
      {"a data size beyond the file", 8000, 2, 5000000, 32000, 320000},
      {"an honest header", 22050, 1, 441000, 44100, 441000},
  };
  const Login login = loginAs(service(), "a@example.com");
  auto api = as(login);
  for (const auto& c : cases) {
    auto uploaded = api.upload({{"file", wavFile(c.sampleRate, c.channels, c.dataSizeField, c.byteRateField,
                                                 c.audioBytes),
                                 "talk.wav", "audio/wav"},
                                {"filename", "talk.wav", "", ""},
                                {"folderId", "f1", "", ""}});
    ASSERT_EQ(statusOf(uploaded), 200) << c.name;
    // The cases share one account, so the balance is read anew before each trigger.
    const int64_t before = bodyOf(api.get("/api/user/balance"))["balance"];
    ASSERT_EQ(statusOf(api.post("/api/asr-trigger", {{"objectKey", bodyOf(uploaded)["objectKey"]}})), 200) << c.name;
    // One point per started 6 seconds of what the bytes hold at the format's rate.
    const double seconds = static_cast<double>(c.audioBytes) / (c.sampleRate * c.channels * 2.0);
    // The first case holds 9437184 bytes at 16000 a second, 589.8 s, and costs 99 points, though
    // its header claims 0.1 s. The second holds 31.25 s and costs 6; its byte rate field would
    // make it 0.01 s. The third holds 10 s and costs 2.
    const auto expected = static_cast<int64_t>(std::ceil(seconds / 6.0));
    EXPECT_EQ(before - bodyOf(api.get("/api/user/balance"))["balance"].get<int64_t>(), expected) << c.name;
  }
}

// An MP3 file of the given length made with sox, with a Xing frame in front that claims ten
// frames: 0.36 s at the 16 kHz sox encodes it with.
std::string mp3ClaimingTenFrames(const std::filesystem::path& dir, int seconds) {
  const auto path = dir / "talk.mp3";
  const std::string command =
      "sox -n -r 16000 -c 1 '" + path.string() + "' synth " + std::to_string(seconds) + " sine 440";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(path, std::ios::binary);
  std::stringstream read;
  read << in.rdbuf();
  const std::string audio = read.str();
  // An MPEG frame starts with a byte of all ones; whatever stands before it is kept in front of
  // the inserted frame.
  const std::size_t first = audio.find('\xff');
  EXPECT_NE(first, std::string::npos);
  // The first frame's header without padding, no side information, then the Xing tag.
  std::string frame = audio.substr(first, 4);
  // Clears the padding bit, because a padded frame would be one byte longer than the size worked
  // out below.
  frame[2] = static_cast<char>(frame[2] & ~0x02);
  // The first four bytes after the tag are flags saying that a frame count follows, the next four
  // are the count, 10. The length of 8 is passed because the literal holds zero bytes and would
  // otherwise end at the first.
  frame += std::string(9, '\0') + "Xing" + std::string("\0\0\0\x01\0\0\0\x0a", 8);
  const int kbps[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
  // The upper four bits of the third header byte index the bitrate table; the unsigned cast keeps
  // a high byte from giving a negative index. At 64 kbps the frame is 72 * 64000 / 16000 = 288
  // bytes, and it must have exactly that size for the next frame to start where a reader looks for
  // it.
  frame.resize(static_cast<std::size_t>(72 * kbps[static_cast<unsigned char>(frame[2]) >> 4] * 1000 / 16000), '\0');
  return audio.substr(0, first) + frame + audio.substr(first);
}

// 27 s are five started blocks of 6 seconds, so 5 points; the 0.36 s claimed by the Xing frame
// would cost only 1.
TEST_F(RecognitionCostTest, AnMp3CostsTheFramesItHoldsNotWhatItsXingFrameClaims) {
  auto api = as(loginAs(service(), "a@example.com"));
  const int seconds = 27;
  auto uploaded = api.upload({{"file", mp3ClaimingTenFrames(_dir.path(), seconds), "talk.mp3", "audio/mpeg"},
                              {"filename", "talk.mp3", "", ""},
                              {"folderId", "f1", "", ""}});
  ASSERT_EQ(statusOf(uploaded), 200);
  ASSERT_EQ(statusOf(api.post("/api/asr-trigger", {{"objectKey", bodyOf(uploaded)["objectKey"]}})), 200);
  // The encoder's padding and the Xing frame add a fraction of a second, not a started 6 seconds.
  EXPECT_EQ(1000 - bodyOf(api.get("/api/user/balance"))["balance"].get<int64_t>(),
            static_cast<int64_t>(std::ceil(seconds / 6.0)));
}

// Formats without a header the service reads itself: the cost follows the audio the file holds,
// not its size (objects are stored without their name's extension).
TEST_F(RecognitionCostTest, EveryFormatCostsTheAudioItHolds) {
  struct Case {
    const char* name;
    const char* fileName;
    const char* codec;
    const char* bitrate;
    int seconds;
  };
  // Size and cost run against each other here: 200 s of Opus at 16 kbit/s is about 400 kB and
  // costs 34 points, while 100 s of AAC at 256 kbit/s is nominally 3.2 MB and costs 17. A bitrate
  // of "0" leaves the option out of the command, as for FLAC.
  const Case cases[] = {
      {"Opus at a low rate", "talk.opus", "libopus", "16k", 200},
      {"M4A at a high rate", "talk.m4a", "aac", "256k", 100},
      {"Ogg Vorbis", "talk.ogg", "libvorbis", "64k", 45},
      {"FLAC", "talk.flac", "flac", "0", 31},
  };
  auto api = as(loginAs(service(), "a@example.com"));
  for (const auto& c : cases) {
    const auto path = _dir.path() / c.fileName;
    const std::string command = std::string("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:duration=") +
                                std::to_string(c.seconds) + " -ac 2 -c:a " + c.codec +
                                (std::string(c.bitrate) != "0" ? std::string(" -b:a ") + c.bitrate : "") + " '" +
                                path.string() + "'";
    // Stops the test when ffmpeg fails, for example because it lacks the encoder, before a missing
    // or partial file is uploaded.
    ASSERT_EQ(std::system(command.c_str()), 0) << c.name;
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    auto uploaded = api.upload({{"file", bytes.str(), c.fileName, "application/octet-stream"},
                                {"filename", c.fileName, "", ""},
                                {"folderId", "f1", "", ""}});
    ASSERT_EQ(statusOf(uploaded), 200) << c.name;
    const int64_t before = bodyOf(api.get("/api/user/balance"))["balance"];
    ASSERT_EQ(statusOf(api.post("/api/asr-trigger", {{"objectKey", bodyOf(uploaded)["objectKey"]}})), 200) << c.name;
    // An encoder's priming samples add a fraction of a second, never a started 6 seconds.
    EXPECT_EQ(before - bodyOf(api.get("/api/user/balance"))["balance"].get<int64_t>(),
              static_cast<int64_t>(std::ceil(c.seconds / 6.0)))
        << c.name << ", " << bytes.str().size() << " bytes";
  }
}

}  // namespace
}  // namespace sonavi::service::test
