// The dictionary card's blocks for one entry.
#include <gtest/gtest.h>

#include <QVariantList>
#include <functional>

#include "screens/review/dictionary_card.h"

namespace sonavi::test {
namespace {

using json = nlohmann::ordered_json;

// One dictionary entry as JSON text and the check to run on its blocks. The check is a function
// because each case looks at different blocks.
struct CardCase {
  const char* name;
  const char* entry;
  std::function<void(const QVariantMap&)> check;
};

// Flattens the variant list so that a single comparison covers content, order and count. A variant
// that holds no list gives an empty result.
QStringList texts(const QVariant& list) {
  QStringList out;
  for (const auto& v : list.toList()) out << v.toString();
  return out;
}

// Runs each entry through both steps, from JSON to EcdictEntry and from there to the card's
// blocks.
TEST(DictionaryCardTest, BlocksFollowTheEntry) {
  const std::vector<CardCase> cases = {
      {"bare headword", R"({"word":"xyz"})",
       [](const QVariantMap& c) {
         EXPECT_EQ(c.value("word").toString(), "xyz");
         // A key missing from the map reads as an empty string too, so these checks accept a block
         // that is absent as well as one that is empty.
         EXPECT_TRUE(c.value("phonetic").toString().isEmpty());
         EXPECT_TRUE(c.value("translation").toString().isEmpty());
         EXPECT_TRUE(c.value("forms").toList().isEmpty());
         EXPECT_TRUE(c.value("definition").toString().isEmpty());
         EXPECT_TRUE(c.value("tags").toString().isEmpty());
         EXPECT_EQ(c.value("collins").toInt(), 0);
         EXPECT_FALSE(c.value("oxford").toBool());
         EXPECT_TRUE(c.value("frequency").toString().isEmpty());
       }},
      {"phonetic in slashes", R"({"word":"go","phonetic":"gəʊ"})",
       [](const QVariantMap& c) { EXPECT_EQ(c.value("phonetic").toString(), "/gəʊ/"); }},
      {"backslash-n breaks lines", R"({"word":"go","translation":"v. 去\\nn. 尝试","definition":"move\\nleave"})",
       [](const QVariantMap& c) {
         // In the raw string, \\n is JSON for a backslash followed by the letter n. The entry thus
         // holds two characters, which the card turns into a real line break.
         EXPECT_EQ(c.value("translation").toString(), "v. 去\nn. 尝试");
         EXPECT_EQ(c.value("definition").toString(), "move\nleave");
       }},
      {"four forms, the lemma left out", R"({"word":"go","exchange":"d:went/p:gone/3:goes/i:going/0:go"})",
       [](const QVariantMap& c) {
         // The forms keep the order of the exchange text; the part with code 0 names the headword
         // itself and is dropped.
         EXPECT_EQ(texts(c.value("forms")),
                   (QStringList{"过去式: went", "过去分词: gone", "第三人称单数: goes", "现在分词: going"}));
       }},
      {"tags joined once", R"({"word":"go","tag":"cet4  ky"})",
       [](const QVariantMap& c) { EXPECT_EQ(c.value("tags").toString(), "cet4 · ky"); }},
      {"three Collins stars and Oxford", R"({"word":"go","collins":3,"oxford":1})",
       [](const QVariantMap& c) {
         EXPECT_EQ(c.value("collins").toInt(), 3);
         EXPECT_TRUE(c.value("oxford").toBool());
       }},
      {"only FRQ when BNC is 0", R"({"word":"go","bnc":0,"frq":1200})",
       [](const QVariantMap& c) { EXPECT_EQ(c.value("frequency").toString(), "FRQ #1200"); }},
      {"both frequencies", R"({"word":"go","bnc":85,"frq":1200})",
       [](const QVariantMap& c) { EXPECT_EQ(c.value("frequency").toString(), "BNC #85  |  FRQ #1200"); }},
  };
  for (const auto& c : cases) {
    // Names the case in failures, since the checks inside the lambdas do not say which entry they
    // ran on.
    SCOPED_TRACE(c.name);
    const EcdictEntry entry = EcdictEntry::fromJson(json::parse(c.entry));
    c.check(DictionaryCardModel::blocks(entry));
  }
}

// A meaning counts when it parses as a JSON object whose word is a string. Plain text, cut-off
// JSON, an array and a numeric word give an empty result and no exception.
TEST(DictionaryCardTest, OnlyAStoredEntryCountsAsMeaning) {
  EXPECT_FALSE(DictionaryCardModel::entryFromMeaning(std::nullopt));
  EXPECT_FALSE(DictionaryCardModel::entryFromMeaning(QString()));
  EXPECT_FALSE(DictionaryCardModel::entryFromMeaning(QStringLiteral("n. 苹果")));
  EXPECT_FALSE(DictionaryCardModel::entryFromMeaning(QStringLiteral(R"({"word":"apple",)")));
  EXPECT_FALSE(DictionaryCardModel::entryFromMeaning(QStringLiteral(R"(["apple"])")));
  EXPECT_FALSE(DictionaryCardModel::entryFromMeaning(QStringLiteral(R"({"word":5})")));
  const auto entry = DictionaryCardModel::entryFromMeaning(QStringLiteral(R"({"word":"apple","collins":2})"));
  // Stops here if nothing was parsed, because the next line reads through the optional.
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->collins, 2);
}

}  // namespace
}  // namespace sonavi::test
