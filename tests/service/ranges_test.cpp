// Range requests: a file is served in one range at most, and a JSON answer is always whole,
// however many ranges are asked for.
#include <fstream>

#include "service_fixture.h"

namespace sonavi::service::test {
namespace {

// Uploads known byte patterns to a running service and asks for them back with Range headers,
// comparing each answer with the bytes sent. SetUp logs in and stores a 5000-byte object; get then
// uses that login's token, and the download paths carry the stored key. A file download answers
// one range with exactly those bytes and several ranges with a small 416 error, while JSON
// endpoints answer as if no range had been sent. One test also reads the service process's I/O
// counter to show that a small range does not cost a read of the whole object.
class RangesTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    _login = login("a@example.com");
    _bytes.resize(5000);
    // 251 is prime, so no value repeats within 251 bytes and a range shifted by one byte compares
    // unequal: bytes 10 and 11 are 70 and 77.
    for (std::size_t i = 0; i < _bytes.size(); ++i) _bytes[i] = static_cast<char>(i * 7 % 251);
    auto uploaded = as(_login).upload({{"file", _bytes, "a.mp3", "application/octet-stream"}});
    ASSERT_EQ(statusOf(uploaded), 200);
    _objectKey = bodyOf(uploaded)["objectKey"];
  }

  httplib::Result get(const std::string& path, const std::string& range) {
    httplib::Client client(service().baseUrl());
    return client.Get(path, {{"Range", range}, {"Authorization", "Bearer " + _login.token}});
  }

  // Each "0-" asks for the whole object again: manyRanges(3) gives "bytes=0-,0-,0-", and 2600
  // ranges make a header value of 7805 bytes.
  static std::string manyRanges(int count) {
    std::string header = "bytes=0-";
    for (int i = 1; i < count; ++i) header += ",0-";
    return header;
  }

  Login _login;
  std::string _bytes;
  std::string _objectKey;
};

TEST_F(RangesTest, AFileIsServedInOneRangeAtMost) {
  const std::string download = "/api/download?objectKey=" + _objectKey;
  auto one = get(download, "bytes=10-19");
  ASSERT_TRUE(one);
  EXPECT_EQ(one->body, _bytes.substr(10, 10));

  for (const std::string& path : {download, std::string("/api/ecdict/tts?word=umbrella")}) {
    for (const std::string& range : {std::string("bytes=0-9,20-29"), manyRanges(2600)}) {
      auto answer = get(path, range);
      ASSERT_TRUE(answer) << path;
      EXPECT_EQ(answer->status, 416) << path << " with " << range.size() << " bytes of ranges";
      // Even one copy of the 5000-byte object would break this limit, so the refusal cannot carry
      // file data.
      EXPECT_LT(answer->body.size(), 1000u) << path;
      EXPECT_EQ(codeOf(answer), "RANGE_NOT_SATISFIABLE") << path;
    }
  }
}

// Bytes the service process has read so far, from files and sockets alike.
long long bytesReadBy(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  long long value = 0;
  // Reads pairs such as "rchar: 1234"; the colon stays part of the name.
  while (io >> name >> value)
    if (name == "rchar:") return value;
  ADD_FAILURE() << "no rchar in /proc/" << pid << "/io";
  return 0;
}

TEST_F(RangesTest, ARangeReadsOnlyItsOwnBytes) {
  std::string large(8 * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 13 % 253);
  auto uploaded = as(_login).upload({{"file", large, "long.mp3", "application/octet-stream"}});
  ASSERT_EQ(statusOf(uploaded), 200);
  const std::string download = "/api/download?objectKey=" + bodyOf(uploaded)["objectKey"].get<std::string>();

  // Taken after the upload, so the 8 MiB the service received there do not count against the limit
  // below.
  const long long before = bytesReadBy(service().pid());
  for (int i = 0; i < 16; ++i) {
    auto first = get(download, "bytes=0-0");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 206);
    EXPECT_EQ(first->body, large.substr(0, 1));
  }
  auto tail = get(download, "bytes=-5");
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->body, large.substr(large.size() - 5));
  // Both ends are inclusive, hence 1000 bytes; they lie on either side of the 4 MiB mark at
  // 4194304.
  auto middle = get(download, "bytes=4194000-4194999");
  ASSERT_TRUE(middle);
  EXPECT_EQ(middle->body, large.substr(4194000, 1000));
  // Eighteen answers of the whole object would read 144 MiB.
  EXPECT_LT(bytesReadBy(service().pid()) - before, 2 * 1024 * 1024);

  // Without a range the whole object still comes, byte for byte.
  auto whole = as(_login).get(download.substr(0, download.find('?')),
                              {{"objectKey", download.substr(download.find('=') + 1)}});
  ASSERT_EQ(statusOf(whole), 200);
  // Compared inside EXPECT_TRUE so that a failure prints the size and not two 8 MiB strings.
  EXPECT_TRUE(whole->body == large) << whole->body.size();
}

TEST_F(RangesTest, AJsonAnswerIsAlwaysWhole) {
  const Json whole = bodyOf(as(_login).get("/api/user/balance"));
  ASSERT_TRUE(whole.contains("balance"));
  for (const std::string& range : {std::string("bytes=0-1"), std::string("bytes=0-1,2-3"), manyRanges(2600)}) {
    auto answer = get("/api/user/balance", range);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200) << range.substr(0, 20);
    EXPECT_EQ(bodyOf(answer), whole) << range.substr(0, 20);
  }
  httplib::Client client(service().baseUrl());
  auto pulled = client.Post("/api/sync/pull", {{"Range", "bytes=0-1,0-1"}, {"Authorization", "Bearer " + _login.token}},
                            R"({"table":"words","lastSyncAt":null})", "application/json");
  ASSERT_TRUE(pulled);
  EXPECT_EQ(pulled->status, 200);
  EXPECT_TRUE(bodyOf(pulled).contains("records")) << pulled->body.substr(0, 200);
}

}  // namespace
}  // namespace sonavi::service::test
