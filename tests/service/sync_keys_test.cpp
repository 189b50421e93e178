// Record keys and the size limits of push and pull. A key is what the client stores a record
// under ("id"; "word" for words; sentenceId + "_" + word for links), in a store whose keys hold at
// most 255 bytes of UTF-8, so a longer key refuses the whole push.
#include <set>

#include "sync_fixture.h"

namespace sonavi::service::test {
namespace {

// The count is of copies, not bytes: 85 copies of a three-byte character make 255 bytes. Zero
// copies give an empty string.
std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Works on pushed and pulled records alike, so a sent record can be looked up among the stored
// ones. The "_" of a link counts towards its length: 200 + 1 + 54 = 255.
std::string keyOf(const std::string& table, const Json& record) {
  if (table == "words") return record["word"];
  if (table == "sentence_words") return record["sentenceId"].get<std::string>() + "_" + record["word"].get<std::string>();
  return record["id"];
}

// A record of the table with a short key of its own, pushed together with the record under test.
Json companion(const std::string& table, int n) {
  // The number keeps companions apart, since all cases push to one account and an earlier one must
  // not pass for this one's.
  const std::string key = "ok" + std::to_string(n);
  if (table == "folders") return folder(key, "n", at(1));
  if (table == "audio_files") return audioFile(key, "f", at(1));
  if (table == "groups") return group(key, at(1));
  if (table == "sentences") return sentence(key, "a", at(1));
  if (table == "words") return word(key, at(1));
  if (table == "sentence_words") return link(key, "w", at(1));
  return history(key, "word", "w", at(1));
}

TEST_F(SyncTest, AKeyOverTwoHundredFiftyFiveBytesOfUtf8IsRefusedAlone) {
  const std::string han = "词";  // three bytes
  struct Case {
    const char* name;
    const char* table;
    Json record;
    bool accepted;
  };
  // The limit counts bytes, not characters: 254 "w" and one "é" are 255 characters but 256 bytes,
  // and the last link has 240 characters but 258 bytes.
  const Case cases[] = {
      {"folder id of 255 bytes", "folders", folder(std::string(255, 'f'), "n", at(1)), true},
      {"folder id of 256 bytes", "folders", folder(std::string(256, 'f'), "n", at(1)), false},
      {"audio file id of 256 bytes", "audio_files", audioFile(std::string(256, 'a'), "f", at(1)), false},
      {"group id of 256 bytes", "groups", group(std::string(256, 'g'), at(1)), false},
      {"sentence id of 256 bytes", "sentences", sentence(std::string(256, 's'), "a", at(1)), false},
      {"log entry id of 256 bytes", "review_histories", history(std::string(256, 'h'), "word", "w", at(1)), false},
      {"word of 85 three-byte characters, 255 bytes", "words", word(repeated(han, 85), at(1)), true},
      {"word of 86 three-byte characters, 258 bytes", "words", word(repeated(han, 86), at(1)), false},
      {"word of 255 characters, one of two bytes", "words", word(std::string(254, 'w') + "é", at(1)), false},
      {"link of 200 + 1 + 54 bytes", "sentence_words", link(std::string(200, 's'), std::string(54, 'w'), at(1)),
       true},
      {"link of 200 + 1 + 55 bytes", "sentence_words", link(std::string(200, 's'), std::string(55, 'w'), at(1)),
       false},
      {"link with a multi-byte word, 230 + 1 + 27 bytes", "sentence_words",
       link(std::string(230, 's'), repeated(han, 9), at(1)), false},
  };
  auto a = as(_a);
  int n = 0;
  for (const auto& c : cases) {
    const Json other = companion(c.table, ++n);
    // The companion goes first, at index 0, so a refusal has to name index 1.
    auto answer = pushOnce(a, c.table, {other, c.record});
    std::set<std::string> stored;
    // Reads the whole table back, earlier cases' records included; the checks below therefore look
    // for single keys, not for a total.
    for (const auto& r : pull(a, c.table, std::nullopt).records) stored.insert(keyOf(c.table, r));
    if (c.accepted) {
      EXPECT_EQ(statusOf(answer), 200) << c.name << ": " << (answer ? answer->body : "no answer");
      EXPECT_TRUE(stored.count(keyOf(c.table, c.record))) << c.name;
      EXPECT_TRUE(stored.count(keyOf(c.table, other))) << c.name;
      continue;
    }
    // A refused record still gives 200 for the push, so the refusal shows only in the answer's
    // list and in what was stored.
    ASSERT_EQ(statusOf(answer), 200) << c.name;
    const Json refused = refusedOf(answer);
    // Stops the test here, before an element is read from a list that may be empty.
    ASSERT_EQ(refused.size(), 1u) << c.name;
    const Json& body = refused[0];
    // The default of -1 makes a missing index fail the comparison.
    EXPECT_EQ(body.value("index", -1), 1) << c.name;
    EXPECT_EQ(body.value("code", ""), "INVALID_RECORD") << c.name;
    EXPECT_EQ(body.value("error", ""), "请求参数错误") << c.name;
    const std::string message = body.value("message", "");
    EXPECT_NE(message.find("record 1"), std::string::npos) << c.name << ": " << message;
    EXPECT_NE(message.find(c.table), std::string::npos) << c.name << ": " << message;
    EXPECT_NE(message.find("too long"), std::string::npos) << c.name << ": " << message;
    EXPECT_FALSE(stored.count(keyOf(c.table, c.record))) << c.name;
    EXPECT_TRUE(stored.count(keyOf(c.table, other))) << c.name << ": the rest of the push is stored";
  }
}

// A client may push 500 records at once and pull pages of up to 500.
TEST_F(SyncTest, APushAndAPullPageTakeUpTo500Records) {
  std::vector<Json> words;
  // Each word gets its own pair of time arguments, for example (59, 0) for w59 and (0, 1) for w60.
  for (int i = 0; i < 501; ++i) words.push_back(word("w" + std::to_string(i), at(i % 60, i / 60)));
  auto a = as(_a);
  // Sent with pushOnce because push would split the records into batches of 50 and never reach the
  // limit.
  auto tooMany = pushOnce(a, "words", words);
  EXPECT_EQ(statusOf(tooMany), 400);
  words.pop_back();
  auto answer = pushOnce(a, "words", words);
  ASSERT_EQ(statusOf(answer), 200);
  EXPECT_EQ(bodyOf(answer)["count"], 500);

  auto b = as(_b);
  // Posts directly because the fixture's pull always asks for 50 records.
  auto pullWithLimit = [&](int limit) {
    return b.post("/api/sync/pull", {{"table", "words"}, {"lastSyncAt", nullptr}, {"offset", 0}, {"limit", limit}});
  };
  auto page = pullWithLimit(500);
  ASSERT_EQ(statusOf(page), 200);
  EXPECT_EQ(bodyOf(page)["records"].size(), 500u);
  // A page that is exactly full must not promise more. This also shows that the refused push left
  // nothing behind: a stored w500 would be a 501st record.
  EXPECT_EQ(bodyOf(page)["hasMore"], false);
  // A limit above 500 is an error, not cut down to 500.
  EXPECT_EQ(statusOf(pullWithLimit(501)), 400);
}

}  // namespace
}  // namespace sonavi::service::test
