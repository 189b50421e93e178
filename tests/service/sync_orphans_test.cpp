// Records pushed into a folder, file or group that is deleted on the service by then: they come
// from a device that has not pulled the deletion yet.
#include <chrono>
#include <thread>

#include "sync_fixture.h"

namespace sonavi::service::test {
namespace {

Json lastOf(ApiSession& api, const std::string& table, const std::string& key) {
  const Json page = bodyOf(api.post("/api/sync/pull", {{"table", table}, {"lastSyncAt", nullptr}, {"offset", 0}, {"limit", 500}}));
  for (const Json& r : page["records"]) {
    if (r.value(table == "words" ? "word" : "id", "") == key) return r;
  }
  return nullptr;
}

TEST_F(SyncTest, WhatIsMadeInsideADeletedRecordGoesWithIt) {
  auto a = as(_a);
  auto b = as(_b);
  push(a, "folders", {folder("F", "Lessons", at(1))});
  push(a, "audio_files", {audioFile("f_old", "F", at(1))});
  push(a, "groups", {group("g1", at(1))});
  push(a, "folders", {deleted(folder("F", "Lessons", at(1)), at(10))});
  push(a, "groups", {deleted(group("g1", at(1)), at(10))});

  // Device B made these before it pulled the deletions, some before them, some after.
  Json inGroup = word("apple", at(20), 5, 2.6, "2024-06-01T00:00:00.000Z");
  inGroup["groupId"] = "g1";
  Json sentenceInGroup = sentence("s_g", "f_live", at(20));
  sentenceInGroup["groupId"] = "g1";
  push(b, "folders", {folder("G", "Other", at(1))});
  push(b, "audio_files", {audioFile("f_early", "F", at(5)), audioFile("f_late", "F", at(30)), audioFile("f_live", "G", at(5))});
  push(b, "sentences", {sentence("s_late", "f_late", at(40)), sentence("s_old", "f_old", at(2)), sentenceInGroup});
  push(b, "words", {inGroup});

  struct Case {
    const char* table;
    const char* key;
    bool deleted;
    std::string updatedAt;
  };
  for (const Case& c : {Case{"audio_files", "f_early", true, at(10)}, Case{"audio_files", "f_late", true, at(30)},
                        Case{"audio_files", "f_live", false, at(5)}, Case{"sentences", "s_late", true, at(40)},
                        Case{"sentences", "s_old", true, at(10)}}) {
    const Json r = lastOf(b, c.table, c.key);
    ASSERT_TRUE(r.is_object()) << c.key;
    EXPECT_EQ(r["isDeleted"], c.deleted) << c.key;
    EXPECT_EQ(r["updatedAt"], c.updatedAt) << c.key;
  }
  const Json w = lastOf(a, "words", "apple");
  EXPECT_EQ(w["groupId"], "default");
  EXPECT_EQ(w["interval"], 5) << "the pushed rating stays";
  EXPECT_EQ(w["updatedAt"], at(20));
  EXPECT_EQ(lastOf(a, "sentences", "s_g")["groupId"], "default");
}

// The sweep drops the deletion marks no device needs: those of sentences under a deleted file. The
// file's and folder's marks stay, so a sentence pushed again by a device behind is marked again.
TEST_F(SyncTest, TheSweepDropsSentenceMarksUnderADeletedFileAndKeepsWhatKeepsThemDeleted) {
  restart({"--dev", "--sync-sweep-seconds", "1"});
  auto a = as(_a);
  auto b = as(_b);
  push(a, "folders", {folder("F", "Lessons", at(1))});
  push(a, "audio_files", {audioFile("f", "F", at(1))});
  push(a, "sentences", {sentence("s_1", "f", at(1)), sentence("s_2", "f", at(1))});
  push(a, "folders", {deleted(folder("F", "Lessons", at(1)), at(10))});
  auto rows = [&](const char* table) {
    return runOnDatabase(_dir.path(), std::string("SELECT COUNT(*) FROM sync_records WHERE tbl = '") + table + "'").value;
  };
  std::string sentences;
  for (int i = 0; i < 60; ++i) {
    sentences = rows("sentences").value_or("none");
    if (sentences == "0") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(sentences, "0");
  EXPECT_EQ(runOnDatabase(_dir.path(), "SELECT COUNT(*) FROM sync_log WHERE tbl = 'sentences'").value, "0");
  EXPECT_EQ(rows("audio_files"), "1");
  EXPECT_EQ(rows("folders"), "1");

  Json rated = sentence("s_1", "f", at(30));
  rated["interval"] = 6;
  push(b, "sentences", {rated});
  const Json again = lastOf(b, "sentences", "s_1");
  ASSERT_TRUE(again.is_object());
  EXPECT_EQ(again["isDeleted"], true);
  EXPECT_EQ(lastOf(b, "audio_files", "f")["isDeleted"], true);
}

}  // namespace
}  // namespace sonavi::service::test
