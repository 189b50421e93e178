// The process: free port, address line, SIGTERM with every answered write on disk.
#include "service_fixture.h"
#include "sync_records.h"

namespace sonavi::service::test {
namespace {

using LifecycleTest = ServiceTest;

TEST_F(LifecycleTest, AnsweredWritesSurviveSigterm) {
  const Login login = loginAs(service(), "a@example.com");
  auto api = as(login);
  std::vector<Json> words;
  // Thirty records fit into one pull page of 50 below, so a single answer shows whether one was
  // lost.
  for (int i = 0; i < 30; ++i) words.push_back(word("w" + std::to_string(i), at(i)));
  ASSERT_EQ(statusOf(api.post("/api/sync/push", {{"table", "words"}, {"records", words}})), 200);
  auto uploaded = api.upload({{"file", "bytes of audio", "a.mp3", "audio/mpeg"}, {"folderId", "f", "", ""}});
  ASSERT_EQ(statusOf(uploaded), 200);
  const std::string key = bodyOf(uploaded)["objectKey"];
  ASSERT_EQ(statusOf(api.post("/__test/grant", {{"points", 7}})), 200);

  // The exit status must be 0 before the restart on the same data directory; a process killed by
  // the signal would not have ended in order.
  EXPECT_EQ(service().terminate(), 0);
  restart({"--dev"});

  // The token from before the restart is used again without a new login, so the session must have
  // been stored as well.
  auto again = as(login);
  ASSERT_EQ(statusOf(again.get("/api/user/profile")), 200);
  const Json pulled = bodyOf(again.post("/api/sync/pull", {{"table", "words"}, {"lastSyncAt", nullptr}, {"offset", 0},
                                                           {"limit", 50}}));
  EXPECT_EQ(pulled["records"].size(), 30u);
  EXPECT_EQ(again.get("/api/download", {{"objectKey", key}})->body, "bytes of audio");
  // An account starts with 100 points, as the other tests see, and the grant added 7.
  EXPECT_EQ(bodyOf(again.get("/api/user/balance"))["balance"], 107);
}

TEST_F(LifecycleTest, PortZeroPicksDifferentFreePorts) {
  TempDir other;
  // The second service gets its own directory and runs while the first still does, so the two
  // ports must differ.
  ServiceProcess second(other.path());
  EXPECT_NE(second.port(), service().port());
  EXPECT_GT(second.port(), 0);
  EXPECT_EQ(statusOf(ApiSession(second).get("/api/ecdict/query", {{"word", "go"}})), 200);
}

// A second service told to use a port the first one listens on must not start: on Linux both could
// listen at once and share the connections between two different databases.
TEST_F(LifecycleTest, APortInUseIsRefused) {
  TempDir other;
  const std::string port = std::to_string(service().port());
  EXPECT_THROW(ServiceProcess(other.path(), {"--dev", "--port", port}), std::runtime_error);
  // The first one still answers every call.
  for (int i = 0; i < 20; ++i)
    ASSERT_EQ(statusOf(ApiSession(service()).get("/api/ecdict/query", {{"word", "go"}})), 200) << i;
}

}  // namespace
}  // namespace sonavi::service::test
