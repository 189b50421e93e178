// The stored bytes of every record type, as the store has always written
// them: the hex below was captured from the encoders before the records'
// fields were described in one list, and must never change (users' box files
// hold these bytes).
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "models/record_adapters.h"
#include "store/binary_reader.h"
#include "store/binary_writer.h"
#include "store/box_errors.h"
#include "store/type_registry.h"
#include "support/fixed_clock.h"

namespace sonavi {
namespace {

// Pins the exact bytes of the stored types and checks that decoding and skipping agree with them.
// The list from cases() drives the tests: each entry pairs a function that builds a value with the
// hex it must encode to. One test compares both directions, encoder to hex and hex through the
// decoder back to hex. Another damages the same bytes in many ways and demands that skip() and
// read() end alike. The last one ties the list to the registry, so a newly registered type fails
// until it has an entry.
const DateTime kT1 = DateTime::utc(2024, 5, 6, 7, 8, 9, 123);
// Differs from kT1 in every part, so two time fields written in each other's place change the
// bytes. A time is tag 12, a little-endian double of milliseconds since 1970 and a UTC flag: kT1
// is 1714979289123 ms, stored as 12 003082b3cbf47842 01.
const DateTime kT2 = DateTime::utc(2025, 1, 2, 3, 4, 5, 678);

struct Case {
  const char* name;
  // A function rather than a finished value, so a record is built only when a test asks for it.
  // The tests that need just the hex never call it.
  std::function<Value()> make;
  const char* hex;
};

// A record is its tag, a field count, then a number and a tagged value per field. The Folder below
// starts 20 06 00 04 03000000 662d31: tag 32, six fields, field 0, text of 3 bytes, f-1. Text
// lengths are little-endian and count UTF-8 bytes, so the two characters of its name have length
// 6.
std::vector<Case> cases() {
  return {
      {"Folder",
       [] {
         auto r = std::make_shared<Folder>();
         r->id = "f-1"; r->name = "目录"; r->createdAt = kT1; r->sortOrder = 3; r->updatedAt = kT2; r->isDeleted = true;
         return Value(r);
       },
       "2006000403000000662d31010406000000e79baee5bd950212003082b3cbf478420103010000000000000840041200e0"
       "32864f42794201050301"},
      {"AudioFile with object key",
       [] {
         auto r = std::make_shared<AudioFile>();
         // Integers are stored as tag 01 and an 8-byte double, so the duration 61 becomes 01
         // 0000000000804e40.
         r->id = "a-1"; r->folderId = "f-1"; r->filePath = "/x/a.mp3"; r->fileName = "a.mp3"; r->duration = 61;
         r->createdAt = kT1; r->isProcessed = true; r->storageType = StorageType::pending; r->updatedAt = kT2;
         r->objectKey = QStringLiteral("audio/a.mp3"); r->sortOrder = 2;
         return Value(r);
       },
       "210c000403000000612d31010403000000662d310204080000002f782f612e6d7033030405000000612e6d7033040100"
       "00000000804e400512003082b3cbf4784201060301072702081200e032864f427942010903000a040b00000061756469"
       "6f2f612e6d70330b010000000000000040"},
      {"AudioFile without object key",
       [] {
         auto r = std::make_shared<AudioFile>();
         // Two kinds of unset field meet here. The unset filePath is stored as text of length zero
         // (02 04 00000000), while the unset objectKey is null (0a 00). The default storage type,
         // external, is written too, as 07 27 01.
         r->id = "a-2"; r->folderId = "f-1"; r->fileName = "b.mp3"; r->createdAt = kT1; r->updatedAt = kT2;
         return Value(r);
       },
       "210c000403000000612d32010403000000662d31020400000000030405000000622e6d70330401000000000000000005"
       "12003082b3cbf4784201060300072701081200e032864f427942010903000a000b010000000000000000"},
      {"Sentence scheduled",
       [] {
         auto r = std::make_shared<Sentence>();
         // endTime is a whole number but still gets the double tag 02, while interval 6 gets the
         // integer tag 01. The tag follows the type of the field, not the value it happens to
         // hold.
         r->id = "s_1"; r->audioFileId = "a-1"; r->startTime = 1500.5; r->endTime = 2250; r->englishText = "Hello.";
         r->chineseText = "你好。"; r->inReviewPool = true; r->interval = 6; r->easeFactor = 2.36;
         r->nextReview = kT1; r->updatedAt = kT2; r->groupId = "group_1";
         return Value(r);
       },
       "220d000403000000735f31010403000000612d31020200000000007297400302000000000094a1400404060000004865"
       "6c6c6f2e050409000000e4bda0e5a5bde38082060301070100000000000018400802e17a14ae47e102400912003082b3"
       "cbf47842010a1200e032864f427942010b03000c040700000067726f75705f31"},
      {"Sentence never due",
       [] {
         auto r = std::make_shared<Sentence>();
         // toLocal() keeps the instant and changes the flag, so the milliseconds do not depend on
         // the machine's time zone and the time ends in 00 instead of 01.
         r->id = "s_2"; r->audioFileId = "a-1"; r->englishText = "Bye."; r->nextReview = DateTime::utc(9999, 12, 31).toLocal();
         r->updatedAt = kT2; r->isDeleted = true;
         return Value(r);
       },
       "220d000403000000735f32010403000000612d3102020000000000000000030200000000000000000404040000004279"
       "652e0504000000000603000701000000000000f03f0802000000000000044009120000309ff9ceec42000a1200e03286"
       "4f427942010b03010c040700000064656661756c74"},
      {"Sentence unscheduled",
       [] {
         auto r = std::make_shared<Sentence>();
         // nextReview is left unset and stored as null (09 00), so the field is still written and
         // counted. Field 13, the word times, behaves differently: it is missing from the bytes
         // and from the count 0d.
         r->id = "s_3"; r->audioFileId = "a-1"; r->updatedAt = kT2;
         return Value(r);
       },
       "220d000403000000735f33010403000000612d3102020000000000000000030200000000000000000404000000000504"
       "000000000603000701000000000000f03f0802000000000000044009000a1200e032864f427942010b03000c04070000"
       "0064656661756c74"},
      {"Word",
       [] {
         auto r = std::make_shared<Word>();
         r->word = "run"; r->meaning = QStringLiteral("跑"); r->nextReview = kT1; r->interval = 0; r->easeFactor = 2.5;
         r->updatedAt = kT2; r->groupId = "default";
         return Value(r);
       },
       "230800040300000072756e010403000000e8b7910212003082b3cbf47842010301000000000000000004020000000000"
       "000440051200e032864f4279420106030007040700000064656661756c74"},
      {"Word without meaning",
       [] {
         auto r = std::make_shared<Word>();
         // The sign of a negative interval sits in the last byte of the little-endian double: -3
         // ends in 08c0 where 3 ends in 0840. The unset meaning is null (01 00), unlike a
         // sentence's unset chineseText, which is empty text.
         r->word = "walk"; r->nextReview = kT1; r->interval = -3; r->easeFactor = 1.3; r->updatedAt = kT2;
         r->isDeleted = true; r->groupId = "g";
         return Value(r);
       },
       "230800040400000077616c6b01000212003082b3cbf4784201030100000000000008c00402cdccccccccccf43f051200"
       "e032864f4279420106030107040100000067"},
      {"SentenceWord",
       [] {
         auto r = std::make_shared<SentenceWord>();
         r->sentenceId = "s_1"; r->word = "run"; r->addedAt = kT1;
         return Value(r);
       },
       "2403000403000000735f3101040300000072756e0212003082b3cbf4784201"},
      {"ReviewHistory",
       [] {
         auto r = std::make_shared<ReviewHistory>();
         r->id = "sh_1714979289123_s_1"; r->itemType = "sentence"; r->itemId = "s_1"; r->rating = "good";
         r->reviewedAt = kT1; r->intervalBefore = 1; r->intervalAfter = 3; r->easeFactorBefore = 2.5;
         r->easeFactorAfter = 2.6; r->updatedAt = kT2; r->groupId = "default";
         return Value(r);
       },
       "260c00041400000073685f313731343937393238393132335f735f3101040800000073656e74656e6365020403000000"
       "735f31030404000000676f6f640412003082b3cbf47842010501000000000000f03f0601000000000000084007020000"
       "0000000004400802cdcccccccccc0440091200e032864f427942010a03000b040700000064656661756c74"},
      {"Group",
       [] {
         auto r = std::make_shared<Group>();
         r->id = "default"; r->name = "默认分组"; r->createdAt = kT1; r->updatedAt = kT2; r->isDefault = true;
         return Value(r);
       },
       "280600040700000064656661756c7401040c000000e9bb98e8aea4e58886e7bb840212003082b3cbf4784201031200e0"
       "32864f42794201040300050301"},
      {"AppSettings with defaults",
       [] {
         // Fields without a value are still written as null, down to 15 00 and 16 00 for fields 21
         // and 22, so the count is 0f with or without them.
         auto r = std::make_shared<AppSettings>();
         return Value(r);
       },
       "2a0f030200000000000008400403010803000b000c000d000e000f001003011100120013010000000000000000140015001600"},
      {"AppSettings filled",
       [] {
         auto r = std::make_shared<AppSettings>();
         r->minSentenceDuration = 4.5; r->skipNonConversation = false; r->playMode = true;
         // Sets storedToken, the text that goes into field 11. The token member is not set, since
         // it is not part of the stored bytes.
         r->storedToken = QStringLiteral("sealed:abc"); r->userId = "u1"; r->deviceId = "d1";
         // A map is tag 0b, a 4-byte entry count and then a key and a value text per entry. The
         // bytes hold folders before words although words is listed first here, so the entries
         // follow key order and not insertion order.
         r->lastSyncAtByTable = TextMap{{"words", "2024-05-06T07:08:09.123Z"}, {"folders", "2024-01-01T00:00:00.000Z"}};
         r->currentGroupId = "group_1"; r->reservedFlag = false; r->userEmail = "a@b.c"; r->userCreatedAt = kT1;
         r->syncDataVersion = 5; r->folderLoopModes = TextMap{{"f-1", "one"}};
         r->folderTrainingModes = TextMap{{"f-1", "pause"}};
         r->filePickerFolder = QStringLiteral("/home/music");
         return Value(r);
       },
       "2a0f030200000000000012400403000803010b040a0000007365616c65643a6162630c040200000075310d0402000000"
       "64310e0b020000000407000000666f6c646572730418000000323032342d30312d30315430303a30303a30302e303030"
       "5a0405000000776f7264730418000000323032342d30352d30365430373a30383a30392e3132335a0f04070000006772"
       "6f75705f311003001104050000006140622e631212003082b3cbf478420113010000000000001440140b010000000403"
       "000000662d3104030000006f6e65150b010000000403000000662d31040500000070617573" "65"
       "16040b0000002f686f6d652f6d75736963"},
      {"PlaybackState",
       [] {
         auto r = std::make_shared<PlaybackState>();
         r->folderId = "f-1"; r->audioFileId = "a-1"; r->fileName = "a.mp3"; r->position = 12345; r->duration = 600000;
         r->updatedAt = kT2;
         return Value(r);
       },
       "2b06000403000000662d31010403000000612d31020405000000612e6d7033030100000000801cc84004010000000080"
       "4f2241051200e032864f42794201"},
      {"StorageType", [] { return StorageTypeAdapter::toValue(StorageType::external); }, "2701"},
  };
}

TEST(StoredBytes, EveryRecordTypeEncodesToItsKnownBytes) {
  test::FixedClock clock(kT2);
  TypeRegistry registry;
  registerRecordAdapters(registry);
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    BinaryWriter w(&registry);
    const Value v = c.make();
    w.write(v);
    const QByteArray bytes = w.take();
    // Pins the encoder by itself; the steps below start from the known hex and not from these
    // bytes, so an error shared by encoder and decoder cannot hide.
    EXPECT_EQ(bytes.toHex().toStdString(), c.hex);
    // The known bytes read back into a record that writes them again.
    const QByteArray known = QByteArray::fromHex(c.hex);
    // The reader works on a pointer into known, which therefore has to stay alive and unchanged
    // while r is in use.
    BinaryReader r(known.constData(), static_cast<std::size_t>(known.size()), &registry);
    BinaryWriter again(&registry);
    again.write(r.read());
    // A decoder that stopped early could still give a plausible record; nothing may be left over
    // after the value.
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_EQ(again.take().toHex().toStdString(), c.hex);
  }
}

// Opening a box checks each frame's value without building it, and builds it
// only when it is first read: the check must fail exactly where reading
// fails, with the same message, on every changed or cut copy of the bytes.
TEST(StoredBytes, CheckingAValueFailsExactlyWhereReadingItFails) {
  test::FixedClock clock(kT2);
  TypeRegistry registry;
  registerRecordAdapters(registry);
  struct Outcome {
    bool ok = false;
    std::string error;
    // Set only on success. After an error it stays 0 for both ways of reading, so where exactly
    // each one stopped is not compared.
    std::size_t consumed = 0;
  };
  // Runs one copy through skip() or read() with a fresh reader. Only BoxError counts as an
  // expected failure; another exception would escape and fail the test.
  auto outcome = [&](const QByteArray& bytes, bool check) {
    BinaryReader r(bytes.constData(), static_cast<std::size_t>(bytes.size()), &registry);
    Outcome o;
    try {
      if (check) r.skip();
      else r.read();
      o.ok = true;
      // A changed byte can leave a valid but shorter value, so success does not mean that the
      // whole copy was used. Both ways must then stop at the same place.
      o.consumed = r.position();
    } catch (const BoxError& e) {
      o.error = e.what();
    }
    return o;
  };
  int variants = 0, failing = 0;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const QByteArray known = QByteArray::fromHex(c.hex);
    std::vector<QByteArray> copies;
    // Runs from the empty copy to the full one, both included. The two bytes of StorageType give
    // three copies: nothing, 27 and 2701.
    for (qsizetype cut = 0; cut <= known.size(); ++cut) copies.push_back(known.left(cut));
    for (qsizetype at = 0; at < known.size(); ++at) {
      // Made unsigned because char may be signed; a byte such as e5 would otherwise be negative
      // and never equal the positive values it is compared with.
      const auto b = static_cast<std::uint8_t>(known[at]);
      // Many of these values are tags found in the hex above, such as 04 for text, 12 for a time
      // and 27 for a storage type, so a changed tag often names another valid kind. In length and
      // count bytes they give sizes that are too small or too large. The last two flip the lowest
      // and the highest bit.
      for (int to : {0x00, 0x01, 0x02, 0x03, 0x04, 0x0a, 0x0b, 0x12, 0x20, 0x27, 0x2b, 0xff, b ^ 0x01, b ^ 0x80}) {
        // Skips a change that changes nothing. For the byte 27 this drops one of the 14 values and
        // leaves 13 copies.
        if (to == b) continue;
        QByteArray copy = known;
        copy[at] = static_cast<char>(to);
        copies.push_back(copy);
      }
    }
    for (const QByteArray& copy : copies) {
      const Outcome read = outcome(copy, false);
      const Outcome checked = outcome(copy, true);
      // Stops the test at the first disagreement, since comparing messages and positions means
      // little once one way has failed and the other has not. The hex in the message is enough to
      // repeat the case.
      ASSERT_EQ(checked.ok, read.ok) << copy.toHex().toStdString() << ": " << read.error << checked.error;
      EXPECT_EQ(checked.error, read.error) << copy.toHex().toStdString();
      EXPECT_EQ(checked.consumed, read.consumed) << copy.toHex().toStdString();
      ++variants;
      failing += read.ok ? 0 : 1;
    }
  }
  // The copies reach both outcomes, so the comparison means something.
  EXPECT_GT(failing, variants / 10);
  // At least the uncut copy of each case has to succeed; if no copy did, two readers that reject
  // everything would pass as equal.
  EXPECT_LT(failing, variants);
}

// Every registered type has its case above, so a new record type cannot be
// added without its bytes pinned.
TEST(StoredBytes, EveryRegisteredTypeHasKnownBytes) {
  TypeRegistry registry;
  registerRecordAdapters(registry);
  std::set<int> covered;
  // The mask undoes the sign of char, so a first byte above 7f would still give its positive
  // value. Types with several cases, such as Sentence, add the same number once.
  for (const Case& c : cases()) covered.insert(QByteArray::fromHex(c.hex).at(0) & 0xff);
  for (int id = 0; id <= TypeRegistry::kMaxTypeId; ++id) {
    // A stored tag is the type id plus 32, so StorageType with id 7 is looked up as 39, the 27
    // that starts its hex. Ids that are not registered are passed over.
    if (registry.isRegistered(static_cast<std::uint8_t>(id))) EXPECT_TRUE(covered.count(32 + id)) << "type " << id;
  }
}

}  // namespace
}  // namespace sonavi
