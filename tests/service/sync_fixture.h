// Two devices of one account and the client's way of pushing and pulling, for the sync tests.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "service_fixture.h"
#include "sync_records.h"

namespace sonavi::service::test {

struct PullRun {
  std::vector<Json> pages;
  std::vector<Json> records;
  std::optional<std::string> watermark;  // the last "maxUpdatedAt" seen
};

class SyncTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    _a = login("learner@example.com", "device A");
    _b = login("learner@example.com", "device B");
  }

  static void push(ApiSession& api, const std::string& table, const std::vector<Json>& records) {
    for (std::size_t start = 0; start < records.size(); start += 50) {
      Json batch = Json::array();
      for (std::size_t i = start; i < std::min(records.size(), start + 50); ++i) batch.push_back(records[i]);
      auto answer = api.post("/api/sync/push", {{"table", table}, {"records", batch}});
      ASSERT_EQ(statusOf(answer), 200) << (answer ? answer->body : "no answer");
      EXPECT_TRUE(refusedOf(answer).empty()) << answer->body;
    }
  }

  // The records of one push that the service refused, each {"index", "key", "code", "error", "message"}.
  static Json refusedOf(const httplib::Result& answer) {
    const Json body = bodyOf(answer);
    return body.is_object() ? body.value("refused", Json::array()) : Json::array();
  }

  // One push as it is sent, for looking at the answer.
  static httplib::Result pushOnce(ApiSession& api, const std::string& table, const std::vector<Json>& records) {
    return api.post("/api/sync/push", {{"table", table}, {"records", records}});
  }

  // Pulls like the client: the watermark fixed, offsets 0, 50, ... while "hasMore".
  static PullRun pull(ApiSession& api, const std::string& table, const std::optional<std::string>& since) {
    PullRun run;
    for (int offset = 0;; offset += 50) {
      auto answer = api.post("/api/sync/pull", {{"table", table},
                                                {"lastSyncAt", since ? Json(*since) : Json(nullptr)},
                                                {"offset", offset},
                                                {"limit", 50}});
      EXPECT_EQ(statusOf(answer), 200);
      const Json page = bodyOf(answer);
      run.pages.push_back(page);
      for (const auto& r : page["records"]) run.records.push_back(r);
      if (page.contains("maxUpdatedAt")) run.watermark = page["maxUpdatedAt"];
      if (!page.value("hasMore", false) || offset > 100000) break;
    }
    return run;
  }

  Login _a, _b;
};

}  // namespace sonavi::service::test
