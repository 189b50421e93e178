// Dictionary entries, lookups and the pronunciation cache.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "api_fixture.h"
#include "models/ecdict_entry.h"
#include "services/cloud/ecdict_service.h"

namespace sonavi::test {
namespace {

using json = nlohmann::ordered_json;

// Tests the dictionary client in two halves: lookups and pronunciations through EcdictService
// against a scripted server, and EcdictEntry alone on literal data. The service answers a failure
// with an empty result instead of throwing, so the log lines are what tell one cause from another.
// Pronunciations become files in the "word" folder of the test directory, and a file found there
// answers later calls without a request. The service has its own HTTP client, whose address and
// time limits are set apart from those of ApiClient.
class EcdictServiceTest : public ApiTest {};

TEST_F(EcdictServiceTest, QueryCarriesNoLoginNorOffsetAndReadsTheEntry) {
  _server->on("GET", "/api/ecdict/query",
              Answer{200, R"({"word":"go","phonetic":"gəʊ","translation":"v. 去\\nn. 尝试","collins":5,"oxford":1,
                             "exchange":"d:went/p:gone","matchedBy":"exact"})"});
  const auto entry = await(EcdictService::instance().queryWord("Go on"));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->word, "go");
  EXPECT_EQ(entry->collins, 5);
  // In the JSON this is an escaped back-slash followed by n, so the entry holds those two
  // characters and not a line break.
  EXPECT_EQ(entry->translation, QStringLiteral("v. 去\\nn. 尝试"));
  const auto seen = _server->requests().at(0);
  EXPECT_EQ(seen.param("word"), "Go on");
  // The dictionary is open to everyone, so neither the login token nor the time zone header goes
  // out, even though the fixture is logged in.
  EXPECT_FALSE(seen.hasHeader("authorization"));
  EXPECT_FALSE(seen.hasHeader("x-timezone-offset"));
}

TEST_F(EcdictServiceTest, UnknownWordsAndFailuresGiveNothing) {
  _server->on("GET", "/api/ecdict/query", Answer{404, R"({"error":"not found"})"});
  // Cleared first so that the check for silence covers this one lookup. A word that is not in the
  // dictionary is an ordinary result, not worth a log line.
  LogLines::clear();
  EXPECT_FALSE(await(EcdictService::instance().queryWord("xyzzy")));
  EXPECT_TRUE(LogLines::all().isEmpty());  // silently

  _server->on("GET", "/api/ecdict/query", Answer{500, "{}"});
  EXPECT_FALSE(await(EcdictService::instance().queryWord("a")));
  EXPECT_TRUE(LogLines::contains("EcdictService.queryWord HttpError: bad response"));

  // The request succeeds but the word is a number, so the failure comes from reading the entry and
  // is logged as a plain error, not as an HttpError.
  _server->on("GET", "/api/ecdict/query", Answer{200, R"({"word":5})"});
  EXPECT_FALSE(await(EcdictService::instance().queryWord("a")));
  EXPECT_TRUE(LogLines::contains("EcdictService.queryWord error: "));

  // Valid JSON of the wrong shape, a list where an object is expected, gives nothing as well.
  _server->on("GET", "/api/ecdict/query", Answer{200, R"(["word"])"});
  EXPECT_FALSE(await(EcdictService::instance().queryWord("a")));
}

TEST_F(EcdictServiceTest, A401HereLeavesTheLoginAlone) {
  _server->on("GET", "/api/ecdict/query", Answer{401, R"({"code":"TOKEN_EXPIRED"})"});
  EXPECT_FALSE(await(EcdictService::instance().queryWord("a")));
  // The same answer to an upload ends the login; a lookup sends no token, so its 401 says nothing
  // about the account.
  EXPECT_TRUE(storage().getSettings()->isLoggedIn());
}

TEST_F(EcdictServiceTest, PronunciationIsFetchedOnceForAnyCase) {
  _server->on("GET", "/api/ecdict/tts", Answer{200, "MP3DATA", "audio/mpeg"});
  const auto first = await(EcdictService::instance().getTtsAudio("Apple"));
  ASSERT_TRUE(first);
  // The word is put in lower case before it names the file and before it is sent, so "Apple" and
  // "apple" share one file and one request.
  EXPECT_EQ(*first, _dir.path() + "/word/apple.mp3");
  EXPECT_EQ(readAll(*first), "MP3DATA");
  EXPECT_EQ(_server->requests().at(0).param("word"), "apple");
  EXPECT_EQ(await(EcdictService::instance().getTtsAudio("apple")), first);
  EXPECT_EQ(_server->count("/api/ecdict/tts"), 1);
}

TEST_F(EcdictServiceTest, AFailedPronunciationLeavesNoFileAndIsTriedAgain) {
  _server->on("GET", "/api/ecdict/tts", Answer{500, "{}"});
  EXPECT_FALSE(await(EcdictService::instance().getTtsAudio("pear")));
  // A success with an empty body counts as a failure; keeping it would leave a silent file that
  // later calls take as the pronunciation.
  _server->on("GET", "/api/ecdict/tts", Answer{200, "", "audio/mpeg"});
  EXPECT_FALSE(await(EcdictService::instance().getTtsAudio("pear")));
  // Hidden files are listed too, so a partial file under a dotted name would also be noticed.
  EXPECT_TRUE(QDir(_dir.path() + "/word").entryList(QDir::Files | QDir::Hidden).isEmpty());
  {
    SilentServer silent;
    EcdictService::instance().http().setBaseUrl(silent.url());
    // The third limit is the one for receiving. It is short, so the silent server runs into it and
    // not into the two limits of five seconds.
    EcdictService::instance().http().setTimeouts(
        {std::chrono::seconds(5), std::chrono::seconds(5), std::chrono::milliseconds(300)});
    EXPECT_FALSE(await(EcdictService::instance().getTtsAudio("pear")));
    EXPECT_TRUE(LogLines::contains("EcdictService.getTtsAudio HttpError: receive timeout"));
  }
  // The silent server is gone with its block, so the address has to be put back before the next
  // call. The short receive limit stays in force.
  EcdictService::instance().http().setBaseUrl(_server->url());
  _server->on("GET", "/api/ecdict/tts", Answer{200, "PEAR", "audio/mpeg"});
  const auto path = await(EcdictService::instance().getTtsAudio("pear"));
  ASSERT_TRUE(path);
  EXPECT_EQ(readAll(*path), "PEAR");
  EXPECT_EQ(QDir(_dir.path() + "/word").entryList(QDir::Files | QDir::Hidden), QStringList{"pear.mp3"});
}

TEST_F(EcdictServiceTest, AHeadwordWithSeparatorsStaysInThePronunciationFolder) {
  _server->on("GET", "/api/ecdict/tts", Answer{200, "X", "audio/mpeg"});
  for (const char* word : {"../../evil", "a/b", "..", "c:\\d"}) {
    const auto path = await(EcdictService::instance().getTtsAudio(word));
    ASSERT_TRUE(path) << word;
    // The parent must be the word folder itself, which rules out both climbing out of it and
    // making a folder inside it.
    EXPECT_EQ(QFileInfo(*path).absolutePath(), QFileInfo(_dir.path() + "/word").absoluteFilePath()) << word;
  }
  EXPECT_FALSE(QFileInfo::exists(_dir.path() + "/evil.mp3"));
}

TEST(EcdictEntry, ToJsonWritesTheFourteenKeysInOrder) {
  // The input has matchedBy first and most keys missing, so the order and the full set of keys
  // below come from toJson and not from the input.
  const auto e = EcdictEntry::fromJson(json::parse(R"({"matchedBy":"exact","word":"run","bnc":12,"tag":"zk gk"})"));
  const json j = e.toJson();
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"word", "phonetic", "definition", "translation", "pos", "collins", "oxford",
                                            "tag", "bnc", "frq", "exchange", "detail", "audio", "matchedBy"}));
  // The two ratings become 0 when absent, whereas the ranks bnc and frq stay null.
  EXPECT_EQ(j["collins"], 0);
  EXPECT_EQ(j["oxford"], 0);
  EXPECT_TRUE(j["frq"].is_null());
  EXPECT_EQ(j["bnc"], 12);
  EXPECT_EQ(j.dump(),
            R"({"word":"run","phonetic":null,"definition":null,"translation":null,"pos":null,"collins":0,"oxford":0,)"
            R"("tag":"zk gk","bnc":12,"frq":null,"exchange":null,"detail":null,"audio":null,"matchedBy":"exact"})");
  const auto back = EcdictEntry::fromJson(j);
  EXPECT_EQ(back.toJson(), j);
}

TEST(EcdictEntry, WrongTypesAreTypeErrors) {
  // In turn: the required word is missing, a rating is given as text, and a tag as a number. A
  // missing word is reported as a wrong type, too.
  for (const char* text : {R"({"phonetic":"x"})", R"({"word":"a","collins":"3"})", R"({"word":"a","tag":5})"}) {
    try {
      EcdictEntry::fromJson(json::parse(text));
      // Reached only if nothing was thrown. It records the failure and lets the loop go on to the
      // next text.
      ADD_FAILURE() << text;
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("is not a subtype"), std::string::npos) << e.what();
    }
  }
}

TEST(EcdictEntry, DisplayTags) {
  const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
      {QStringLiteral("cet4  ky"), QStringLiteral("cet4 · ky")},
      {QStringLiteral(" zk gk cet4 "), QStringLiteral("zk · gk · cet4")},
      {QStringLiteral("   "), std::nullopt},
      {QStringLiteral(""), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  // Runs of spaces and spaces at the ends produce no empty tags. With no tag left the result is
  // absent, not an empty string.
  for (const auto& [tag, expected] : cases) {
    EcdictEntry e;
    e.tag = tag;
    EXPECT_EQ(e.displayTags(), expected) << tag.value_or("(absent)").toStdString();
  }
}

TEST(EcdictEntry, ExchangeMap) {
  using Map = std::vector<std::pair<QString, QString>>;
  // A pair is split at its first colon, so "d:a:b" gives "a:b". Pairs without a colon or without a
  // value are dropped, and so are the codes 0 and r. A repeated code keeps its first place but
  // takes the later value: "d:first/p:x/d:second" lists "second" before "x".
  const std::pair<const char*, Map> cases[] = {
      {"d:went/p:gone/3:goes/i:going/0:go",
       {{"过去式", "went"}, {"过去分词", "gone"}, {"第三人称单数", "goes"}, {"现在分词", "going"}}},
      {"s:mice/r:more/d:", {{"复数", "mice"}}},
      {"novalue/d:a:b", {{"过去式", "a:b"}}},
      {"d:first/p:x/d:second", {{"过去式", "second"}, {"过去分词", "x"}}},
      {"", {}},
  };
  for (const auto& [exchange, expected] : cases) {
    EcdictEntry e;
    e.exchange = QString::fromUtf8(exchange);
    EXPECT_EQ(e.exchangeMap(), expected) << exchange;
  }
  EXPECT_TRUE(EcdictEntry{}.exchangeMap().empty());
}

}  // namespace
}  // namespace sonavi::test
