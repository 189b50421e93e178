// Records: defaults, stored field layout and decoding rules.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

#include "models/record_adapters.h"
#include "store/binary_reader.h"
#include "store/binary_writer.h"
#include "store/box_errors.h"
#include "store/box_store.h"
#include "support/fixed_clock.h"
#include "support/temp_dir.h"

namespace sonavi {
namespace {

// Checks the records' default values, the layout of their stored bytes, and how decoding treats
// absent, unknown or wrongly typed fields. The fixture fills a registry of adapters before each
// test; encode and decode pass a Value through a writer and a reader that share this registry, and
// roundTrip chains the two. Where field numbers and tags matter, layout splits the bytes without
// the record adapters, so the encoder is not judged by its own decoder. Other tests write a record
// byte by byte to reach input such as a missing field. The fixed clock gives times filled in by
// default one known value.
class RecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to run before a record is encoded or decoded, since the writer and the reader look up
    // the record's adapter in this registry.
    registerRecordAdapters(registry);
  }
  QByteArray encode(const Value& v) {
    BinaryWriter w(&registry);
    w.write(v);
    return w.take();
  }
  Value decode(const QByteArray& bytes) {
    BinaryReader r(bytes.constData(), static_cast<std::size_t>(bytes.size()), &registry);
    return r.read();
  }
  template <typename T>
  std::shared_ptr<T> roundTrip(const std::shared_ptr<T>& record) {
    return decode(encode(Value(record))).template as<T>();
  }

  test::TempDir dir;
  TypeRegistry registry;
  // Keeping one fixed instant for the whole test is what lets a defaulted updatedAt or createdAt
  // be compared for equality with clock.now().
  test::FixedClock clock{DateTime::utc(2024, 3, 1, 23, 30)};
};

TEST_F(RecordsTest, ConstructorDefaults) {
  Sentence s;
  EXPECT_EQ(s.groupId, "default");
  EXPECT_EQ(s.interval, 1);
  EXPECT_DOUBLE_EQ(s.easeFactor, 2.5);
  EXPECT_FALSE(s.inReviewPool);
  EXPECT_FALSE(s.nextReview.has_value());
  EXPECT_EQ(s.updatedAt, clock.now());
  AudioFile f;
  EXPECT_EQ(f.storageType, StorageType::external);
  AppSettings settings;
  EXPECT_DOUBLE_EQ(settings.minSentenceDuration, 3.0);
  EXPECT_TRUE(settings.skipNonConversation);
  EXPECT_TRUE(settings.reservedFlag);
  EXPECT_EQ(settings.syncDataVersion, 0);
  EXPECT_FALSE(settings.isLoggedIn());
  // Gives the optional a value that is an empty string, a different state from the unset token
  // tested just before; neither counts as a login.
  settings.token = QString();
  EXPECT_FALSE(settings.isLoggedIn()) << "an empty token is not a login";
  auto g = Group::defaultGroup();
  EXPECT_EQ(g->id, "default");
  EXPECT_EQ(g->name, "默认分组");
  EXPECT_TRUE(g->isDefault);
  SentenceWord link;
  link.sentenceId = "s_1";
  link.word = "run";
  // The key is the sentence id, an underscore and the word. The id holds an underscore of its own
  // here, so the key cannot be split back at the first one.
  EXPECT_EQ(link.storageKey(), "s_1_run");
}

// Field count byte, then (number, tag) pairs in field-number order.
std::vector<std::pair<int, int>> layout(const QByteArray& bytes) {
  // Starts after the type tag in byte 0. The outer reader needs no registry because it takes
  // single bytes and leaves whole values to the inner reader below.
  BinaryReader r(bytes.constData() + 1, static_cast<std::size_t>(bytes.size() - 1), nullptr);
  std::vector<std::pair<int, int>> out;
  const int count = r.readByte();
  TypeRegistry any;
  // The one nested type this registry knows is the storage type inside AudioFile. The record
  // adapters stay out, so the layout is read from the bytes alone.
  any.registerAdapter(std::make_shared<StorageTypeAdapter>());
  for (int i = 0; i < count; ++i) {
    const int n = r.readByte();
    // position() counts from byte 1, hence the extra 1. In a Folder starting 20 06 00 04, the
    // count and the first field number have been read, position() is 2, and rest points at index
    // 3, the text tag 04.
    const char* rest = bytes.constData() + 1 + r.position();
    // The tag is peeked at, not consumed, because the inner reader has to start on it to know how
    // long the value is.
    out.emplace_back(n, static_cast<std::uint8_t>(*rest));
    BinaryReader value(rest, static_cast<std::size_t>(bytes.size()) - 1 - r.position(), &any);
    value.read();
    // advance the outer reader past the value
    for (std::size_t k = 0; k < value.position(); ++k) r.readByte();
  }
  return out;
}

TEST_F(RecordsTest, AppSettingsWritesFourteenFieldsWithItsOwnNumbers) {
  AppSettings s;
  const QByteArray bytes = encode(Value(std::make_shared<AppSettings>(s)));
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[0]), 32 + 10);
  const auto fields = layout(bytes);
  std::vector<int> numbers;
  for (auto [n, tag] : fields) numbers.push_back(n);
  // The numbers have gaps and do not start at 0, so a field's place in this list is not its
  // number. The two checks below index by place: 3 is field 11 and 11 is field 19.
  EXPECT_EQ(numbers, (std::vector<int>{3, 4, 8, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}));
  EXPECT_EQ(fields[3].second, 0) << "an absent token is the null value";
  EXPECT_EQ(fields[11].second, 1) << "syncDataVersion is an integer value";
}

TEST_F(RecordsTest, AppSettingsWrittenBeforeTheTrainingModesReadWithoutThem) {
  // The defaults as written before field 21 existed.
  const auto old = decode(QByteArray::fromHex(
                              "2a0d030200000000000008400403010803000b000c000d000e000f0010030111001200130100000000000000001400"))
                       .as<AppSettings>();
  // The count byte 0d announces 13 fields, and the last is field 20 (14 00). Fields 21 and 22 are
  // missing altogether rather than stored as null, and decoding must leave both optionals empty
  // instead of failing.
  ASSERT_TRUE(old);
  EXPECT_EQ(old->minSentenceDuration, 3.0);
  EXPECT_FALSE(old->folderTrainingModes.has_value());
  EXPECT_FALSE(old->filePickerFolder.has_value());
}

TEST_F(RecordsTest, EveryRecordHasItsTagAndFieldCount) {
  auto folder = std::make_shared<Folder>();
  auto file = std::make_shared<AudioFile>();
  auto sentence = std::make_shared<Sentence>();
  auto word = std::make_shared<Word>();
  auto link = std::make_shared<SentenceWord>();
  auto history = std::make_shared<ReviewHistory>();
  auto group = std::make_shared<Group>();
  auto state = std::make_shared<PlaybackState>();
  // Each row holds a record, its first byte and its field count. AppSettings is left out because
  // its field numbers have gaps, which the index check below would reject.
  const std::tuple<Value, int, int> cases[] = {
      {Value(folder), 32, 6},    {Value(file), 33, 12},    {Value(sentence), 34, 13},
      {Value(word), 35, 8},      {Value(link), 36, 3},     {Value(history), 38, 12},
      {Value(group), 40, 6},     {Value(state), 43, 6},
  };
  for (const auto& [value, tag, count] : cases) {
    const QByteArray bytes = encode(value);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[0]), tag);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[1]), count) << "tag " << tag;
    const auto fields = layout(bytes);
    // In these records the numbers run from 0 without gaps, so place and number must agree. Moving
    // or renumbering a field breaks this even when the count stays the same.
    for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(fields[i].first, static_cast<int>(i)) << "tag " << tag;
  }
}

// Word times were added after sentences were first stored: a sentence without them keeps its
// 13 fields (the bytes above), one with them gets field 13, and a file written before reads
// with none.
TEST_F(RecordsTest, SentenceWordTimesAreStoredOnlyWhenPresent) {
  auto s = std::make_shared<Sentence>();
  s->id = "s_1";
  s->audioFileId = "a-1";
  s->englishText = "Good morning.";
  const QByteArray without = encode(Value(s));
  EXPECT_EQ(static_cast<std::uint8_t>(without[1]), 13);
  EXPECT_FALSE(roundTrip(s)->wordTimes.has_value());

  s->wordTimes = QStringLiteral(R"([{"text":"Good","startTime":0,"endTime":300}])");
  const QByteArray with = encode(Value(s));
  EXPECT_EQ(static_cast<std::uint8_t>(with[1]), 14);
  const auto fields = layout(with);
  // Stops the test on a wrong count, so that fields.back() below is not called on an empty list.
  ASSERT_EQ(fields.size(), 14u);
  // The optional field comes last with the next free number, so fields 0 to 12 keep the places
  // they have in a sentence without word times.
  EXPECT_EQ(fields.back().first, 13);
  const auto back = roundTrip(s);
  ASSERT_TRUE(back->wordTimes.has_value());
  EXPECT_EQ(*back->wordTimes, *s->wordTimes);
  EXPECT_EQ(back->englishText, "Good morning.");
}

TEST_F(RecordsTest, AudioFileRoundTripsWithStorageTypeAsTag39) {
  auto f = std::make_shared<AudioFile>();
  f->id = "a1";
  f->folderId = "f1";
  f->filePath = "/data/sync/听力/a.mp3";
  f->fileName = "a.mp3";
  f->duration = 93;
  f->createdAt = DateTime::utc(2024, 5, 6, 7, 8, 9, 123);
  f->storageType = StorageType::pending;
  f->objectKey = "audio/u1/a.mp3";
  f->sortOrder = 4;
  const QByteArray bytes = encode(Value(f));
  EXPECT_TRUE(bytes.contains(QByteArray("\x07\x27\x02", 3))) << "field 7, tag 39, byte 2";
  auto back = roundTrip(f);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->filePath, f->filePath);
  EXPECT_EQ(back->storageType, StorageType::pending);
  EXPECT_EQ(back->objectKey, f->objectKey);
  EXPECT_EQ(back->createdAt, f->createdAt);
  EXPECT_EQ(back->sortOrder, 4);
}

TEST_F(RecordsTest, StorageTypeBytesDecodeWithInternalAsFallback) {
  // Bytes 0, 1 and 2 have their own values; 5 matches none of them and gives internal rather than
  // an error.
  const std::pair<int, StorageType> cases[] = {
      {0, StorageType::internal}, {1, StorageType::external}, {2, StorageType::pending}, {5, StorageType::internal}};
  for (auto [byte, expected] : cases) EXPECT_EQ(StorageTypeAdapter::fromByte(static_cast<std::uint8_t>(byte)), expected);
}

TEST_F(RecordsTest, NeverDueMarkerKeepsItsLocalFlag) {
  auto w = std::make_shared<Word>();
  w->word = "run";
  w->nextReview = AppDateUtils::neverDue();
  w->groupId = "default";
  auto back = roundTrip(w);
  // A stored time ends in a flag byte, 1 for UTC and 0 for local. The marker is a local time, so
  // losing the flag would bring it back as UTC even with the same instant.
  EXPECT_FALSE(back->nextReview.isUtc);
  EXPECT_EQ(back->nextReview.toLocal().year(), 9999);
  EXPECT_EQ(back->nextReview, AppDateUtils::neverDue());
}

// Builds a Folder value with only the given fields (and an unknown field 9).
QByteArray folderWith(TypeRegistry& registry, const std::vector<int>& fields, bool extra = false) {
  BinaryWriter w(&registry);
  w.writeByte(32);
  // The count has to include the extra field, or the reader would stop before it and the unknown
  // number would go untested.
  w.writeByte(static_cast<std::uint8_t>(fields.size() + (extra ? 1 : 0)));
  for (int n : fields) {
    w.writeByte(static_cast<std::uint8_t>(n));
    // The number decides the kind of value written, matching what Folder expects there. A number
    // outside 0 to 5 would leave a field without a value, so callers pass only these.
    switch (n) {
      case 0: w.writeText("f1"); break;
      case 1: w.writeText("名字"); break;
      case 2: w.writeTime(DateTime::utc(2024, 1, 2)); break;
      case 3: w.writeInt(2); break;
      case 4: w.writeTime(DateTime::utc(2024, 1, 3)); break;
      case 5: w.writeBool(true); break;
    }
  }
  if (extra) {
    // The unknown field still carries an ordinary tagged text, which lets the reader find its end
    // without knowing the field.
    w.writeByte(9);
    w.writeText("from a newer version");
  }
  return w.take();
}

TEST_F(RecordsTest, DecodingFillsUpdatedAtButRequiresTheRest) {
  auto noUpdatedAt = decode(folderWith(registry, {0, 1, 2, 3, 5})).as<Folder>();
  ASSERT_TRUE(noUpdatedAt);
  EXPECT_EQ(noUpdatedAt->updatedAt, clock.now());
  // Field 5 follows the gap left by field 4, so this also shows that fields are matched by number
  // and not by place.
  EXPECT_TRUE(noUpdatedAt->isDeleted);

  auto withExtra = decode(folderWith(registry, {0, 1, 2, 3, 4, 5}, true)).as<Folder>();
  ASSERT_TRUE(withExtra) << "unknown field numbers are ignored";
  EXPECT_EQ(withExtra->updatedAt, DateTime::utc(2024, 1, 3));

  // Field 4, updatedAt, is not in this list because it is the one that falls back to the clock, as
  // checked above. Leaving out one of the others must throw.
  for (int missing : {0, 1, 2, 3, 5}) {
    std::vector<int> fields;
    for (int n = 0; n <= 5; ++n)
      if (n != missing) fields.push_back(n);
    EXPECT_THROW(decode(folderWith(registry, fields)), BoxError) << "without field " << missing;
  }
}

TEST_F(RecordsTest, WrongKindOfFieldFailsDecoding) {
  BinaryWriter w(&registry);
  w.writeByte(32);
  w.writeByte(6);
  w.writeByte(0); w.writeText("f1");
  w.writeByte(1); w.writeText("x");
  w.writeByte(2); w.writeTime(DateTime::utc(2024, 1, 2));
  // Field 3 holds an integer in a valid Folder. The count and the other fields are well formed, so
  // the error can come only from this text.
  w.writeByte(3); w.writeText("not a number");
  w.writeByte(4); w.writeTime(DateTime::utc(2024, 1, 2));
  w.writeByte(5); w.writeBool(false);
  EXPECT_THROW(decode(w.take()), BoxError);
}

TEST_F(RecordsTest, GroupCreatedAtTakesNowWhenAbsent) {
  BinaryWriter w(&registry);
  w.writeByte(32 + 8);
  // Four fields leave out numbers 2 and 3, which hold createdAt and updatedAt in a full Group.
  w.writeByte(4);
  w.writeByte(0); w.writeText("group_1");
  w.writeByte(1); w.writeText("雅思");
  w.writeByte(4); w.writeBool(false);
  w.writeByte(5); w.writeBool(false);
  auto g = decode(w.take()).as<Group>();
  ASSERT_TRUE(g);
  EXPECT_EQ(g->createdAt, clock.now());
}

TEST_F(RecordsTest, SettingsCodecHandlesOnlyBytesAndNeverThePlainToken) {
  auto s = std::make_shared<AppSettings>();
  s->token = "secret-bearer-token-123";  // memory only
  s->storedToken = "protected:v1:c2VhbGVk";
  s->folderLoopModes = TextMap{{"f1", "one"}};
  s->lastSyncAtByTable = TextMap{{"words", "2024-05-06T07:08:09.123Z"}};
  const QByteArray bytes = encode(Value(s));
  // Searches the raw bytes, so the plain token would be found in whatever field it had ended up.
  EXPECT_FALSE(bytes.contains("secret-bearer-token-123"));
  EXPECT_TRUE(bytes.contains("protected:v1:c2VhbGVk"));
  auto back = decode(bytes).as<AppSettings>();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->storedToken, s->storedToken) << "the stored text comes back as it is";
  EXPECT_FALSE(back->token.has_value()) << "decoding opens nothing";
  EXPECT_EQ(back->folderLoopModes, s->folderLoopModes);
  EXPECT_EQ(back->lastSyncAtByTable, s->lastSyncAtByTable);
  // Encoding the decoded record again also covers the fields that are not compared one by one
  // above.
  EXPECT_EQ(encode(Value(back)), bytes);
}

TEST_F(RecordsTest, WordLogText) {
  Word w;
  w.word = "run";
  w.interval = 0;
  w.easeFactor = 2.5;
  EXPECT_EQ(w.toString(), "Word(word: run, interval: 0, ease: 2.5)");
  // A whole number keeps its decimal in the log text: 2.0 prints as 2.0, not as 2.
  w.easeFactor = 2.0;
  EXPECT_EQ(w.toString(), "Word(word: run, interval: 0, ease: 2.0)");
}

}  // namespace
}  // namespace sonavi
