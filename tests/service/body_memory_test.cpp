// A request costs the service no more memory than a small multiple of the largest body it takes,
// whatever the client sends: an upload without a login is answered before its body is read, an
// upload past the limit is not kept (a chunked body announces no length that could be refused up
// front), and a JSON body of many tiny values is refused before it is parsed.
#include <fstream>
#include <thread>

#include "raw_http.h"
#include "service_fixture.h"

namespace sonavi::service::test {
namespace {

// A size the kernel keeps of the process, in bytes: "VmHWM:" the largest it has been resident,
// "VmRSS:" resident now.
long long processBytes(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string name;
  while (status >> name) {
    long long kib = 0;
    if (name == field && status >> kib) return kib * 1024;
  }
  ADD_FAILURE() << "no " << field << " for " << pid;
  return 0;
}
long long peakResidentBytes(pid_t pid) { return processBytes(pid, "VmHWM:"); }
long long residentBytes(pid_t pid) { return processBytes(pid, "VmRSS:"); }

// Sends a multipart upload of fileBytes bytes of one file part in chunks of 1 MiB, as long as the
// service reads them, and returns its answer (empty when it closed the connection without one).
std::string chunkedUpload(int port, const std::string& token, std::size_t fileBytes) {
  RawConnection connection(port);
  std::string head = "POST /api/upload HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n"
                     "Content-Type: multipart/form-data; boundary=XX\r\n";
  if (!token.empty()) head += "Authorization: Bearer " + token + "\r\n";
  const auto chunk = [](const std::string& bytes) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    return size + bytes + "\r\n";
  };
  bool open = connection.send(head + "\r\n") &&
              connection.send(chunk("--XX\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.mp3\"\r\n\r\n"));
  const std::string mebibyte(1024 * 1024, 'x');
  for (std::size_t sent = 0; open && sent < fileBytes; sent += mebibyte.size()) open = connection.send(chunk(mebibyte));
  if (open) connection.send(chunk("\r\n--XX--\r\n") + "0\r\n\r\n");
  return connection.answer();
}

using BodyMemoryTest = ServiceTest;

TEST_F(BodyMemoryTest, NoUploadIsKeptPastTheLimit) {
  const Login owner = login("owner@example.com");
  const long long before = peakResidentBytes(service().pid());
  struct Case {
    const char* name;
    std::string token;
    const char* status;
  };
  const Case cases[] = {
      {"without a login", "", "HTTP/1.1 401"},
      {"with a login", owner.token, "HTTP/1.1 413"},
  };
  for (const auto& c : cases) {
    const std::string answer = chunkedUpload(service().port(), c.token, 120u * 1024 * 1024);
    EXPECT_EQ(answer.rfind(c.status, 0), 0u) << c.name << ": " << answer.substr(0, 200);
    // The 10 MiB object limit and the buffers around it, not the 120 MiB sent.
    EXPECT_LT(peakResidentBytes(service().pid()) - before, 40ll * 1024 * 1024) << c.name;
  }
  // An upload within the limit still works, on a new connection.
  EXPECT_EQ(chunkedUpload(service().port(), owner.token, 2u * 1024 * 1024).rfind("HTTP/1.1 200", 0), 0u);
}

TEST_F(BodyMemoryTest, AJsonBodyOfTinyValuesIsRefusedUnparsed) {
  const Login owner = login("owner@example.com");
  std::string body = R"({"table":"words","records":[{})";
  for (int i = 0; i < 1200000; ++i) body += ",{}";
  body += "]}";
  ASSERT_LT(body.size(), 4u * 1024 * 1024);
  const long long before = peakResidentBytes(service().pid());
  std::vector<std::thread> senders;
  std::vector<int> statuses(12);
  std::vector<std::string> codes(12);
  for (std::size_t i = 0; i < statuses.size(); ++i)
    senders.emplace_back([&, i] {
      auto answer = as(owner).postRaw("/api/sync/push", body);
      statuses[i] = statusOf(answer);
      codes[i] = codeOf(answer);
    });
  for (auto& sender : senders) sender.join();
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    EXPECT_EQ(statuses[i], 400) << i;
    EXPECT_EQ(codes[i], "INVALID_JSON") << i;
  }
  // Twelve bodies of 3.6 MB read at once, each held a few times over on its way, and no parse
  // (parsed, they took the process past 1.3 GB).
  EXPECT_LT(peakResidentBytes(service().pid()) - before, 250ll * 1024 * 1024);
  // What they cost is given back.
  EXPECT_LT(residentBytes(service().pid()) - before, 60ll * 1024 * 1024);
  // An ordinary push still goes through.
  EXPECT_EQ(statusOf(as(owner).post("/api/sync/push", {{"table", "words"}, {"records", Json::array()}})), 200);
}

}  // namespace
}  // namespace sonavi::service::test
