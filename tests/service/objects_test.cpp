// Upload, download and file information of audio objects; size limit and access per account.
#include <filesystem>
#include <random>

#include "service_fixture.h"

namespace sonavi::service::test {
namespace {

// The fixed seed gives the same bytes on each run, so a failure can be repeated. Random bytes take
// in zeros and values above 127, which would show up a path that treats audio as text.
std::string bytesOf(std::size_t size, unsigned seed = 1) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = static_cast<char>(random() & 0xff);
  return bytes;
}

// The file name is sent twice, as the name of the file part and as a field of its own, so a test
// that passes a hostile name tries both places.
httplib::MultipartFormDataItems uploadForm(const std::string& bytes, const std::string& name = "lesson1.mp3",
                                           const std::string& folderId = "folder-1") {
  return {{"file", bytes, name, "application/octet-stream"},
          {"filename", name, "", ""},
          {"enableAsr", "false", "", ""},
          {"folderId", folderId, "", ""}};
}

// A missing directory counts as zero files, because iterating over it would throw.
std::size_t filesIn(const std::filesystem::path& dir) {
  std::size_t count = 0;
  if (std::filesystem::exists(dir))
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) count += entry.is_regular_file();
  return count;
}

class ObjectsTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    _owner = login("owner@example.com");
  }
  Login _owner;
};

TEST_F(ObjectsTest, UploadedBytesComeBackWithSizeAndMd5) {
  // Size, MD5 and content are each compared with the bytes held here, so both the file information
  // and the download are checked against the source and not just against each other.
  const std::string bytes = bytesOf(300000);
  auto api = as(_owner);
  auto uploaded = api.upload(uploadForm(bytes));
  ASSERT_EQ(statusOf(uploaded), 200) << uploaded->body;
  const std::string key = bodyOf(uploaded)["objectKey"];
  EXPECT_FALSE(key.empty());

  auto info = api.get("/api/file/info", {{"objectKey", key}});
  ASSERT_EQ(statusOf(info), 200);
  EXPECT_EQ(bodyOf(info)["fileSize"], 300000);
  EXPECT_EQ(bodyOf(info)["md5"], md5Hex(bytes));

  auto download = api.get("/api/download", {{"objectKey", key}});
  ASSERT_EQ(statusOf(download), 200);
  EXPECT_EQ(download->body, bytes);
}

TEST_F(ObjectsTest, AnEmptyFileIsAnObjectToo) {
  auto api = as(_owner);
  const std::string key = bodyOf(api.upload(uploadForm("")))["objectKey"];
  // This is the well-known MD5 of no input at all, so an empty file must be stored and hashed like
  // any other.
  EXPECT_EQ(bodyOf(api.get("/api/file/info", {{"objectKey", key}}))["md5"], "d41d8cd98f00b204e9800998ecf8427e");
}

// The limit is 10 * 1024 * 1024 = 10485760 bytes and counts the file alone: the form around it
// makes the request body larger, yet this size must pass. One byte more is refused.
TEST_F(ObjectsTest, TheLimitIsTenMebibytesExactly) {
  auto api = as(_owner);
  EXPECT_EQ(statusOf(api.upload(uploadForm(bytesOf(10485760)))), 200);
  // Counted after the accepted upload, so that the comparison below shows a refused one leaves no
  // file, not even a partial one.
  const std::size_t stored = filesIn(_dir.path() / "objects");
  for (std::size_t size : {10485761ul, 12000000ul}) {
    auto refused = api.upload(uploadForm(bytesOf(size)));
    EXPECT_EQ(statusOf(refused), 413) << size;
  }
  EXPECT_EQ(filesIn(_dir.path() / "objects"), stored);
}

// The stranger gets 404, the answer for an object that does not exist, so the status does not tell
// that the key is in use. The balance must still be 100 after the refused asr-trigger call, and
// the owner can still download.
TEST_F(ObjectsTest, AnotherAccountsObjectDoesNotExistForIt) {
  const std::string key = bodyOf(as(_owner).upload(uploadForm("abc")))["objectKey"];
  auto stranger = as(login("stranger@example.com"));
  EXPECT_EQ(statusOf(stranger.get("/api/file/info", {{"objectKey", key}})), 404);
  EXPECT_EQ(statusOf(stranger.get("/api/download", {{"objectKey", key}})), 404);
  EXPECT_EQ(statusOf(stranger.post("/api/asr-trigger", {{"objectKey", key}})), 404);
  EXPECT_EQ(bodyOf(stranger.get("/api/user/balance"))["balance"], 100);
  EXPECT_EQ(statusOf(as(_owner).get("/api/download", {{"objectKey", key}})), 200);
}

TEST_F(ObjectsTest, ObjectKeysThatAreNotOursNameNothing) {
  std::filesystem::create_directories(_dir.path() / "outside");
  auto api = as(_owner);
  const std::string key = bodyOf(api.upload(uploadForm("abc")))["objectKey"];
  // Besides paths, the list holds near misses made from a real key: one with a suffix, one cut to
  // 20 characters and one with its first four characters replaced by "OBJ_". A key has to match in
  // full and in case.
  for (const std::string& bad : {std::string("../db.sqlite"), std::string("obj_../../db.sqlite"), std::string(""),
                                 std::string("/etc/passwd"), key + "/..", key.substr(0, 20), std::string("OBJ_") +
                                 key.substr(4), std::string("db.sqlite")}) {
    EXPECT_EQ(statusOf(api.get("/api/file/info", {{"objectKey", bad}})), 404) << bad;
    EXPECT_EQ(statusOf(api.get("/api/download", {{"objectKey", bad}})), 404) << bad;
  }
  // A missing parameter is a bad request, unlike the empty key above, which is given but names
  // nothing.
  EXPECT_EQ(statusOf(api.get("/api/download")), 400);
}

TEST_F(ObjectsTest, TheClientsFileNameNeverBecomesAPath) {
  auto api = as(_owner);
  // Such names are accepted with 200, since the name is only the client's label; what matters is
  // where the bytes end up.
  for (const char* name : {"../../evil.mp3", "/tmp/evil.mp3", "a/b/c.mp3", ".."}) {
    auto uploaded = api.upload(uploadForm("x", name));
    ASSERT_EQ(statusOf(uploaded), 200) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(_dir.path() / "evil.mp3"));
  EXPECT_FALSE(std::filesystem::exists(_dir.path().parent_path() / "evil.mp3"));
  // Stored files must be named by 32 lowercase hex digits, so no part of the client's name can
  // appear in the path.
  for (const auto& entry : std::filesystem::directory_iterator(_dir.path() / "objects")) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.size(), 32u) << name;
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos) << name;
  }
}

TEST_F(ObjectsTest, UploadsNeedALoginAndAFilePart) {
  EXPECT_EQ(statusOf(anonymous().upload(uploadForm("abc"))), 401);
  auto api = as(_owner);
  auto noFile = api.upload({{"filename", "a.mp3", "", ""}, {"folderId", "f", "", ""}});
  EXPECT_EQ(statusOf(noFile), 400);
  // The body here is not a multipart form at all, which must get the same 400 as a form without a
  // file part.
  EXPECT_EQ(statusOf(api.postRaw("/api/upload", "{}")), 400);
  // None of the three refused uploads may leave anything on disk, including the one without a
  // login.
  EXPECT_EQ(filesIn(_dir.path() / "objects"), 0u);
}

}  // namespace
}  // namespace sonavi::service::test
