// Dictionary entries and spoken pronunciations; neither needs a login.
#include <filesystem>

#include "service_fixture.h"

namespace sonavi::service::test {
namespace {

// The calls themselves, on the small fixed dictionary the tests keep beside them.
class DictionaryTest : public ServiceTest {
 protected:
  std::vector<std::string> serviceArgs() const override {
    return {"--dev", "--asr-delay-ms", "0", "--dictionary", SONAVI_FIXTURE_DICTIONARY};
  }
};

// Besides the keys, this fixes their types: the numeric columns must arrive as JSON integers and
// not as text, and detail must be present even though it is null.
TEST_F(DictionaryTest, AnEntryHasItsFourteenKeysInOrder) {
  auto answer = anonymous().get("/api/ecdict/query", {{"word", "go"}});
  ASSERT_EQ(statusOf(answer), 200);
  const Json entry = bodyOf(answer);
  std::vector<std::string> keys;
  // The keys are collected in iteration order. The expected list is not alphabetical, so the
  // comparison can hold only while Json preserves insertion order; a plain nlohmann::json sorts
  // its keys.
  for (const auto& item : entry.items()) keys.push_back(item.key());
  const std::vector<std::string> expected = {"word", "phonetic", "definition", "translation", "pos",
                                             "collins", "oxford", "tag", "bnc", "frq",
                                             "exchange", "detail", "audio", "matchedBy"};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(entry["word"], "go");
  EXPECT_EQ(entry["exchange"], "d:went/p:gone/3:goes/i:going");
  EXPECT_TRUE(entry["collins"].is_number_integer());
  EXPECT_TRUE(entry["oxford"].is_number_integer());
  EXPECT_TRUE(entry["bnc"].is_number_integer());
  EXPECT_TRUE(entry["detail"].is_null());
  EXPECT_EQ(entry["matchedBy"], "exact");
  // The separator between meanings is a backslash followed by n, passed on as two characters and
  // not turned into a line break.
  EXPECT_NE(entry["translation"].get<std::string>().find("\\n"), std::string::npos);
}

TEST_F(DictionaryTest, LookupsByCaseAndUnknownWords) {
  struct Case {
    const char* query;
    int status;
    const char* word;
  };
  // The path-like and the SQL-like queries must be handled as ordinary unknown words, with 404 and
  // not a server error. Leaving the parameter out altogether is a different case, answered with
  // 400 below.
  const Case cases[] = {{"Apple", 200, "apple"}, {"APPLE", 200, "apple"}, {"ice-cream", 200, "ice-cream"},
                        {"don't", 200, "don't"}, {"zzyzx", 404, ""},       {"../ecdict.csv", 404, ""},
                        {"apple' OR '1'='1", 404, ""}};
  for (const auto& c : cases) {
    auto answer = anonymous().get("/api/ecdict/query", {{"word", c.query}});
    EXPECT_EQ(statusOf(answer), c.status) << c.query;
    if (c.status == 200) {
      EXPECT_EQ(bodyOf(answer)["word"], c.word) << c.query;
    }
  }
  EXPECT_EQ(statusOf(anonymous().get("/api/ecdict/query")), 400);
}

// Accepts data that starts with an ID3 tag or with an MPEG frame sync, which is eleven set bits:
// 0xff, then a byte whose top three bits are set. A second byte of 0xfb passes, since 0xfb & 0xe0
// is 0xe0. The casts matter where char is signed, because 0xff would otherwise compare as -1. The
// size check comes first, so the indexing stays in range.
bool looksLikeMp3(const std::string& bytes) {
  if (bytes.size() < 100) return false;
  if (bytes.compare(0, 3, "ID3") == 0) return true;
  return static_cast<unsigned char>(bytes[0]) == 0xff && (static_cast<unsigned char>(bytes[1]) & 0xe0) == 0xe0;
}

TEST_F(DictionaryTest, PronunciationIsMp3AndCached) {
  auto first = anonymous().get("/api/ecdict/tts", {{"word", "umbrella"}});
  ASSERT_EQ(statusOf(first), 200);
  EXPECT_TRUE(looksLikeMp3(first->body));
  EXPECT_EQ(first->get_header_value("Content-Type"), "audio/mpeg");
  std::size_t cached = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(_dir.path() / "cache"))
    cached += entry.is_regular_file();
  EXPECT_EQ(cached, 1u);
  // Only the case differs from the first request, and the audio must be byte for byte the same.
  auto second = anonymous().get("/api/ecdict/tts", {{"word", "Umbrella"}});
  EXPECT_EQ(second->body, first->body);
}

TEST_F(DictionaryTest, OnlyPlainWordsAreSpoken) {
  // These must fail with 400, as malformed input, and not with the 404 of a well-formed word that
  // has no entry. The 65 letters are plain characters throughout, so only their length can be the
  // reason.
  for (const std::string& bad : {std::string(""), std::string("-v"), std::string("--help"), std::string("../x"),
                                 std::string("a;rm -rf x"), std::string("$(id)"), std::string("h\xc3\xa9llo"),
                                 std::string(65, 'a'), std::string("word\nnext")}) {
    auto answer = anonymous().get("/api/ecdict/tts", {{"word", bad}});
    EXPECT_EQ(statusOf(answer), 400) << bad;
  }
  for (const char* good : {"ice-cream", "don't", "Hello"})
    EXPECT_EQ(statusOf(anonymous().get("/api/ecdict/tts", {{"word", good}})), 200) << good;
}

// A missing directory counts as zero; without the exists check the iterator would throw.
std::size_t cachedPronunciations(const std::filesystem::path& dir) {
  std::size_t count = 0;
  if (std::filesystem::exists(dir))
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) count += entry.is_regular_file();
  return count;
}

// All four pass the check on characters, even the one with a space, and fail only at the
// dictionary. umbrellas shows that an inflected form is not enough. The empty cache afterwards
// shows that no audio was stored for them.
TEST_F(DictionaryTest, OnlyHeadwordsAreSpoken) {
  for (const char* other : {"good morning", "zzyzx", "umbrellas", "qwertyuiop"}) {
    auto answer = anonymous().get("/api/ecdict/tts", {{"word", other}});
    EXPECT_EQ(statusOf(answer), 404) << other;
    EXPECT_EQ(codeOf(answer), "WORD_NOT_FOUND") << other;
  }
  EXPECT_EQ(cachedPronunciations(_dir.path() / "cache"), 0u);
}

TEST_F(DictionaryTest, ThePronunciationCacheKeepsToItsSize) {
  // restart is given the dictionary option again along with the cache limit, so the words below
  // still come from the fixture.
  restart({"--dev", "--pronunciation-cache-bytes", "1", "--dictionary", SONAVI_FIXTURE_DICTIONARY});
  for (const char* word : {"umbrella", "water", "apple"}) {
    auto answer = anonymous().get("/api/ecdict/tts", {{"word", word}});
    ASSERT_EQ(statusOf(answer), 200) << word;
    EXPECT_TRUE(looksLikeMp3(answer->body)) << word;
    // Any accepted recording has at least 100 bytes and so exceeds the limit of 1 byte. The count
    // must still be 1 and not 0: the newest file stays even when it alone is over the limit, and
    // the previous one goes.
    EXPECT_EQ(cachedPronunciations(_dir.path() / "cache"), 1u) << "only the newest is kept, after " << word;
  }
}

}  // namespace
}  // namespace sonavi::service::test
