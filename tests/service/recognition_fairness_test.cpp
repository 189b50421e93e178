// Recognition across accounts: one account's long tasks do not keep another account's short task
// waiting behind them, on one service or several on one database; what a waiting task is told of
// the tasks before it follows the order the workers take them in.
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "service_fixture.h"

namespace sonavi::service::test {
namespace {

using namespace std::chrono_literals;

// Silence of the given length as WAV, made with sox.
std::string silence(const std::filesystem::path& dir, int seconds) {
  const auto path = dir / ("silence_" + std::to_string(seconds) + ".wav");
  const std::string command = "sox -n -r 8000 -c 1 '" + path.string() + "' trim 0 " + std::to_string(seconds);
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The fixture recogniser works paceMs per second of audio on a worker of its service.
std::vector<std::string> pacedArgs(int workers, int paceMs) {
  return {"--dev", "--starting-balance", "1000", "--recogniser", "fixture", "--asr-delay-ms", "0",
          "--asr-workers", std::to_string(workers), "--asr-fixture-pace-ms", std::to_string(paceMs)};
}

struct Account {
  ApiSession api;
  std::string objectKey;
};

Account accountWithAudio(ServiceProcess& service, const std::string& email, const std::string& audio) {
  Account account{ApiSession(service, loginAs(service, email).token), {}};
  auto uploaded = account.api.upload(
      {{"file", audio, "talk.wav", "audio/wav"}, {"filename", "talk.wav", "", ""}, {"folderId", "f1", "", ""}});
  EXPECT_EQ(statusOf(uploaded), 200);
  account.objectKey = bodyOf(uploaded).value("objectKey", "");
  return account;
}

std::string trigger(Account& account) {
  auto started = account.api.post("/api/asr-trigger", {{"objectKey", account.objectKey}});
  EXPECT_EQ(statusOf(started), 200);
  return bodyOf(started).value("taskId", "");
}

enum class State { waiting, running, done, other };

struct Seen {
  State state = State::other;
  int before = -1;  // tasks before it, while it waits
};

Seen look(ApiSession& api, const std::string& taskId) {
  auto answer = api.get("/api/asr-query", {{"taskId", taskId}});
  if (statusOf(answer) == 200) return {State::done, -1};
  if (statusOf(answer) != 501) return {State::other, -1};
  const std::string message = bodyOf(answer).value("message", "");
  std::smatch match;
  if (std::regex_search(message, match, std::regex(R"(\((\d+) waiting before it\))")))
    return {State::waiting, std::stoi(match[1])};
  if (message.find("is running") != std::string::npos) return {State::running, -1};
  return {State::other, -1};
}

// Waits until the task is in the state; false when it was not within the time.
bool reaches(ApiSession& api, const std::string& taskId, State state, std::chrono::seconds within = 30s) {
  const auto until = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < until) {
    if (look(api, taskId).state == state) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

class RecognitionFairnessTest : public ServiceTest {};

// Two workers: one account's four tasks of 6 s each hold one of them, the other stays for the
// other accounts, so a short task started after them is done before any of them.
TEST_F(RecognitionFairnessTest, AShortTaskOfAnotherAccountIsDoneBeforeTheLongOnesBeforeIt) {
  restart(pacedArgs(2, 200));
  Account a = accountWithAudio(service(), "a@example.com", silence(_dir.path(), 30));
  Account b = accountWithAudio(service(), "b@example.com", silence(_dir.path(), 2));
  std::vector<std::string> long_;
  for (int i = 0; i < 4; ++i) long_.push_back(trigger(a));
  ASSERT_TRUE(reaches(a.api, long_[0], State::running));
  const std::string short_ = trigger(b);

  int longDone = 0;
  ASSERT_TRUE(reaches(b.api, short_, State::done, 60s));
  for (const auto& task : long_) longDone += look(a.api, task).state == State::done;
  EXPECT_EQ(longDone, 0) << "the short task waited for long tasks of the other account";
  // The account's own tasks still run, one after another.
  int running = 0;
  for (const auto& task : long_) running += look(a.api, task).state == State::running;
  EXPECT_EQ(running, 1);
}

// One worker on each service: the waiting task of an account with nothing running goes before
// the waiting tasks of an account whose tasks are running, and the tasks are told so.
TEST_F(RecognitionFairnessTest, TheTaskOfAnAccountWithNothingRunningGoesNextOnEveryService) {
  struct Case {
    const char* name;
    int services;
    int aheadOfShort;   // told to the other account's short task
    int aheadOfLast;    // told to the long account's last task
  };
  const Case cases[] = {{"one service", 1, 0, 2}, {"two services on one database", 2, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir, secondDir;
    ServiceProcess first(dir.path(), pacedArgs(1, 150));
    std::unique_ptr<ServiceProcess> second;
    if (c.services == 2) {
      auto args = pacedArgs(1, 150);
      args.insert(args.end(), {"--db", databaseFor(dir.path()), "--objects", (dir.path() / "objects").string()});
      second = std::make_unique<ServiceProcess>(secondDir.path(), args);
    }
    Account a = accountWithAudio(first, "a@example.com", silence(dir.path(), 30));
    Account b = accountWithAudio(first, "b@example.com", silence(dir.path(), 2));
    std::vector<std::string> long_;
    for (int i = 0; i < 3; ++i) long_.push_back(trigger(a));
    // The long account holds every worker there is.
    for (int i = 0; i < c.services; ++i) ASSERT_TRUE(reaches(a.api, long_[static_cast<std::size_t>(i)], State::running));
    const std::string short_ = trigger(b);

    const Seen shortSeen = look(b.api, short_);
    EXPECT_EQ(shortSeen.state, State::waiting);
    EXPECT_EQ(shortSeen.before, c.aheadOfShort);
    const Seen lastSeen = look(a.api, long_.back());
    EXPECT_EQ(lastSeen.state, State::waiting);
    EXPECT_EQ(lastSeen.before, c.aheadOfLast);

    ASSERT_TRUE(reaches(b.api, short_, State::done, 60s));
    EXPECT_NE(look(a.api, long_.back()).state, State::done) << "the short task waited for the long account's last one";
  }
}

}  // namespace
}  // namespace sonavi::service::test
