// The box file: frames on disk, the index in memory, recovery and compaction.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <csignal>
#include <functional>
#include <map>
#include <random>
#include <sys/resource.h>

#include "models/record_adapters.h"
#include "store/box_errors.h"
#include "store/box_store.h"
#include "store/durable_file.h"
#include "store/frame_codec.h"
#include "support/temp_dir.h"

namespace sonavi {
namespace {

using test::readAll;
using test::writeAll;

// While it lives, files of this process cannot grow past the given size, so
// an append that crosses it fails part-way.
struct FileSizeLimit {
  // Ignoring SIGXFSZ matters because its default action ends the process. Once it is ignored, a
  // write past the limit returns an error that the box can handle. The soft limit alone is
  // lowered, since an ordinary process may not raise a hard limit again and the destructor could
  // then not restore it.
  explicit FileSizeLimit(qint64 bytes) {
    getrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = static_cast<rlim_t>(bytes);
    set = setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  // Puts back the saved limit, so that writes after the guard's scope can grow files again. The
  // signal stays ignored.
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old); }
  struct rlimit old {};
  // False when the system refused the lower limit. Tests assert it first, since without the limit
  // the append would succeed and prove nothing.
  bool set = false;
};

// Fixture with one store over a fresh temporary folder. Most tests write through a box, call
// restart() to drop what is in memory, and open again to see what the file alone gives back.
class BoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store = std::make_unique<BoxStore>();
    store->init(dir.path());
    registerRecordAdapters(store->registry());
  }
  // Opens the box or returns the one already open. Restarting destroys the store behind the
  // reference, so tests fetch a new one after each restart().
  Box& open(const QString& name = QStringLiteral("things")) { return *store->openBox(name); }
  // A box of three words (apple, pear, plum; interval 3) and the given
  // number of texts after them (keys "zz…"), written and opened again.
  Box& reopenedWithThreeWords(int texts = 0) {
    {
      // The inner scope ends the use of this reference before restart() replaces the store it came
      // from.
      Box& b = open();
      for (const char* w : {"apple", "pear", "plum"}) {
        auto word = std::make_shared<Word>();
        word->word = QString::fromLatin1(w);
        word->interval = 3;
        b.put(word->word, Value(word));
      }
      std::vector<std::pair<QString, Value>> filler;
      // Six padded digits make key order equal to number order, and "zz" sorts after "plum", so
      // the three words stay at the front of a listing.
      for (int i = 0; i < texts; ++i) filler.emplace_back(QStringLiteral("zz%1").arg(i, 6, 10, QLatin1Char('0')), Value("t"));
      if (!filler.empty()) b.putAll(std::move(filler));
    }
    // Without this the entries would still be the objects just put. Reopening makes them entries
    // that were read from the file.
    restart();
    return open();
  }
  // Ends one session and starts the next on the same folder. Closing comes first so that files and
  // locks are let go before tests change the files or a new store opens them. The record adapters
  // belong to the store's registry, so a new store needs them registered again before it opens a
  // box with records.
  void restart() {
    store->close();
    store = std::make_unique<BoxStore>();
    store->init(dir.path());
    registerRecordAdapters(store->registry());
  }
  QString path(const QString& name = QStringLiteral("things")) const { return store->boxPath(name); }
  QString compactionPath(const QString& name = QStringLiteral("things")) const {
    // Built from the name as given, without lowercasing, so callers pass names that are already
    // lowercase.
    return dir.file(name + BoxStore::kCompactionExtension);
  }
  // A new QFileInfo each time reads the current size, where a kept one could answer from its
  // cache.
  qint64 fileSize(const QString& name = QStringLiteral("things")) const { return QFileInfo(path(name)).size(); }

  // Declared before the store, so it is destroyed after it: the store lets go of its files before
  // the folder is removed.
  test::TempDir dir;
  std::unique_ptr<BoxStore> store;
};

TEST_F(BoxTest, FirstOpenCreatesAnEmptyBoxFileAndALock) {
  Box& b = open();
  EXPECT_EQ(b.length(), 0u);
  EXPECT_TRUE(QFileInfo::exists(path()));
  // The file has no header. An empty box is a file of zero bytes, and the first frame starts at
  // offset 0.
  EXPECT_EQ(fileSize(), 0);
  EXPECT_TRUE(QFileInfo::exists(dir.file("things.lock")));
  store->close();
  EXPECT_FALSE(QFileInfo::exists(dir.file("things.lock"))) << "closing deletes the lock file";
}

TEST_F(BoxTest, NamesAreLowercasedAndOpeningTwiceGivesTheSameBox) {
  Box& a = open(QStringLiteral("Things"));
  Box& b = open(QStringLiteral("things"));
  // The addresses are compared, so two equal boxes on one file would fail here. Two indexes over
  // one file would each miss the other's writes.
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(a.name(), "things");
}

TEST_F(BoxTest, PutsSurviveARestart) {
  Box& b = open();
  b.put("a", Value(std::int64_t{1}));
  b.put("b", Value("two"));
  b.put("a", Value(3.5));
  b.deleteKey("b");
  restart();
  Box& again = open();
  ASSERT_EQ(again.length(), 1u);
  EXPECT_DOUBLE_EQ(again.get("a").toReal(), 3.5);
  EXPECT_FALSE(again.containsKey("b"));
  // The file holds four frames, three of them dead: the first "a", "b", and the removal of "b".
  // The count is 2 because it counts live entries that were replaced or removed, not dead frames.
  EXPECT_EQ(again.supersededCount(), 2) << "one replacement and one removal were read back";
}

TEST_F(BoxTest, ListingFollowsUtf16CodeUnitOrder) {
  Box& b = open();
  // Inserted out of order, so the expected listing cannot come from insertion order.
  for (const char* k : {"b", "a", "B"}) b.put(QString::fromUtf8(k), Value(QString::fromUtf8(k)));
  // U+FF21 (fullwidth A) sorts after U+10000 in UTF-8 byte order but before it in UTF-16.
  b.put(QString::fromUtf8("\xF0\x90\x80\x80"), Value("astral"));
  // In UTF-16 this is the unit FF21, while U+10000 starts with the surrogate D800. In UTF-8 the
  // first bytes are EF and F0, which gives the opposite order.
  b.put(QString::fromUtf8("\xEF\xBC\xA1"), Value("fullwidth"));
  std::vector<QString> texts;
  for (const Value& v : b.values()) texts.push_back(v.toText());
  EXPECT_EQ(texts, (std::vector<QString>{"B", "a", "b", "astral", "fullwidth"}));
}

TEST_F(BoxTest, KeysStartingWithAPrefixComeInKeyOrder) {
  Box& b = open();
  // "wh" is shorter than the prefix "wh_" and must be left out, "wh_" equals it and must be
  // included, and "wi_0" is the first key past the range.
  for (const char* k : {"wh_2_b", "sh_1", "wh_1_a", "wh", "wh_", "wi_0", "xh_1", "wh_3_\xe8\xaf\x8d"}) {
    b.put(QString::fromUtf8(k), Value(true));
  }
  EXPECT_EQ(b.keysStartingWith("wh_"), (std::vector<QString>{"wh_", "wh_1_a", "wh_2_b", QString::fromUtf8("wh_3_\xe8\xaf\x8d")}));
  EXPECT_EQ(b.keysStartingWith("zz"), std::vector<QString>{});
  // Each key starts with the empty prefix, so the walk covers the whole box.
  EXPECT_EQ(b.keysStartingWith("").size(), b.length());
}

TEST_F(BoxTest, DeletingAnAbsentKeyAppendsNothing) {
  Box& b = open();
  b.put("a", Value(true));
  // The size is the evidence here: a removal frame for an absent key would make the file grow
  // although nothing changed.
  const qint64 before = fileSize();
  b.deleteKey("nope");
  b.deleteAll({"nope", "also-not"});
  EXPECT_EQ(fileSize(), before);
}

TEST_F(BoxTest, PutAllWritesOneFramePerEntry) {
  Box& b = open();
  // "x" comes twice in one batch. Both frames are written in the order given and the later one
  // wins, so the index holds 2 keys while the file holds 3 frames.
  b.putAll({{"x", Value(std::int64_t{1})}, {"y", Value(std::int64_t{2})}, {"x", Value(std::int64_t{3})}});
  EXPECT_EQ(b.get("x").toInt(), 3);
  const QByteArray bytes = readAll(path());
  const FrameScan scan = scanFrames(bytes.constData(), static_cast<std::size_t>(bytes.size()), &store->registry());
  EXPECT_EQ(scan.frameCount, 3);
  EXPECT_FALSE(scan.damaged);
}

// Fixes the bytes on disk, so that a change to the format which would make existing box files
// unreadable shows up here.
TEST_F(BoxTest, FrameLayoutIsLengthKeyValueCrc) {
  Box& b = open();
  b.put("k", Value(true));
  const QByteArray bytes = readAll(path());
  // 4 length + 1 kind + 1 key length + 1 key + 2 value + 4 crc
  ASSERT_EQ(bytes.size(), 13);
  // The length is little-endian and counts the whole frame, including its own 4 bytes and the
  // checksum: 0x0d is 13.
  EXPECT_EQ(bytes.left(4), QByteArray("\x0d\x00\x00\x00", 4));
  // Kind 1 is a text key, then the key's length 1 and "k". Tag 3 marks a bool and the byte 1 is
  // true.
  EXPECT_EQ(bytes.mid(4, 5), QByteArray("\x01\x01k\x03\x01", 5));
  // The checksum covers everything before it, 13 - 4 = 9 bytes, so a changed length is caught as
  // well as a changed key or value.
  const std::uint32_t crc = crc32Of(bytes.constData(), 9);
  QByteArray expected(4, 0);
  // Builds the checksum byte by byte, lowest first, so the expectation does not depend on the byte
  // order of the machine.
  for (int i = 0; i < 4; ++i) expected[i] = static_cast<char>((crc >> (8 * i)) & 0xff);
  EXPECT_EQ(bytes.right(4), expected);
}

TEST_F(BoxTest, TornLastFrameIsCutAndEarlierEntriesSurvive) {
  Box& b = open();
  b.put("a", Value("first"));
  const qint64 whole = fileSize();
  b.put("b", Value("second, to be torn"));
  restart();
  QFile f(path());
  // Leaves the second frame's 4 length bytes and 3 more. The length can still be read, but the
  // frame runs past the end of the file.
  ASSERT_TRUE(f.resize(whole + 7));
  testing::internal::CaptureStderr();
  Box& again = open();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Recovering corrupted box."), std::string::npos);
  EXPECT_EQ(again.length(), 1u);
  EXPECT_EQ(again.get("a").toText(), "first");
  EXPECT_EQ(fileSize(), whole) << "the file is shortened to the last whole frame";
  // The new frame must start where the file was cut. Written after leftover torn bytes, it would
  // be unreachable at the next open, because frames are found by walking from one length to the
  // next.
  again.put("c", Value("after recovery"));
  restart();
  EXPECT_EQ(open().get("c").toText(), "after recovery");
}

// Damage that a crash cannot cause: the box is cut back to its last whole
// frame, but only after its original bytes are kept in a dated side file,
// and the log names the box, the offset and the reason.
TEST_F(BoxTest, DamageInsideTheFileKeepsTheOriginalBytesBeforeTheCut) {
  // One changed byte in a box of three frames of 26 bytes each, which end at 26, 52 and 78.
  struct Case {
    const char* name;
    int frame;     // which of the three frames is hit (0-based)
    // -1 stands for the last byte of the frame, which belongs to its checksum.
    int at;        // byte within that frame
    char xorMask;
    const char* reason;
  };
  // A frame here is 4 length, 1 kind, 1 key length, 1 key, 1 tag, 4 text length, 10 text and 4
  // checksum bytes: 26, or 0x1a. Byte 12 is thus the first letter of the value, and the mask 0x1a
  // ^ 0x05 turns the length 26 into 5.
  const Case cases[] = {
      {"flipped bit in the first frame's value", 0, 12, 0x10, "checksum mismatch"},
      {"flipped bit in the second frame's value", 1, 12, 0x10, "checksum mismatch"},
      {"high bit of the first frame's length", 0, 3, 0x40, "frame length runs past the end of the file"},
      {"first frame's length made 5", 0, 0, 0x1a ^ 0x05, "impossible frame length"},
      {"flipped bit in the last frame's checksum", 2, -1, 0x01, "checksum mismatch"},
  };
  for (const auto& c : cases) {
    // Closes the box of the case before, so that its file can be removed and written anew.
    restart();
    QFile::remove(path());
    std::vector<qint64> ends{0};
    {
      Box& b = open();
      for (const char* k : {"a", "b", "c"}) {
        b.put(QString::fromLatin1(k), Value(QStringLiteral("value of ") + QString::fromLatin1(k)));
        // The size right after a put is the end of its frame. This relies on put() having handed
        // its bytes to the file before it returns.
        ends.push_back(fileSize());
      }
    }
    restart();
    QByteArray bytes = readAll(path());
    // For the second case this is 26 + 12 = 38, and for the last one 78 - 1 = 77.
    const qint64 hit = c.at >= 0 ? ends[c.frame] + c.at : ends[c.frame + 1] - 1;
    bytes[hit] = static_cast<char>(bytes[hit] ^ c.xorMask);
    writeAll(path(), bytes);
    // Side files of earlier cases stay in the folder, so the new one is found by comparing the
    // listings before and after the open.
    const QStringList sidesBefore = QDir(dir.path()).entryList({"things.box.damaged-*"});

    testing::internal::CaptureStderr();
    Box& again = open();
    const std::string log = testing::internal::GetCapturedStderr();

    // Each frame holds a different key, so the number of whole frames before the damage equals the
    // number of entries left. Frames after the damage are lost from the box, even those that are
    // intact.
    EXPECT_EQ(again.length(), static_cast<std::size_t>(c.frame)) << c.name << ": whole frames before the damage stay";
    EXPECT_EQ(fileSize(), ends[c.frame]) << c.name;
    const QStringList sides = QDir(dir.path()).entryList({"things.box.damaged-*"});
    ASSERT_EQ(sides.size(), sidesBefore.size() + 1) << c.name << ": one new side file";
    QString side;
    for (const QString& name : sides) {
      if (!sidesBefore.contains(name)) side = name;
    }
    // The time has a resolution of one second and several cases can run within one, so the pattern
    // allows a number that keeps the names apart.
    EXPECT_TRUE(QRegularExpression(R"(^things\.box\.damaged-\d{8}T\d{6}(-\d+)?$)").match(side).hasMatch()) << side.toStdString();
    // The whole file is kept, not just the part that was cut off, so the intact frames behind the
    // damage can still be recovered from it.
    EXPECT_EQ(readAll(dir.file(side)), bytes) << c.name << ": the side file holds every original byte";
    EXPECT_NE(log.find("Recovering corrupted box."), std::string::npos) << log;
    EXPECT_NE(log.find("\"things\""), std::string::npos) << c.name << ": " << log;
    // The offset is the start of the damaged frame, not the damaged byte: a hit at byte 38 is
    // reported as 26, which is also the new size of the file.
    EXPECT_NE(log.find("at offset " + std::to_string(ends[c.frame])), std::string::npos) << c.name << ": " << log;
    EXPECT_NE(log.find(c.reason), std::string::npos) << c.name << ": " << log;
    EXPECT_NE(log.find(side.toStdString()), std::string::npos) << c.name << ": " << log;
  }
  EXPECT_EQ(QDir(dir.path()).entryList({"things.box.damaged-*"}).size(), 5) << "old side files are never deleted";
}

// A crash can stop an append at any byte. Cutting the file at every offset
// of its last frames must keep every whole frame before the cut, cut the
// torn rest without a side file, and leave a box that takes new writes.
TEST_F(BoxTest, CutAtEveryByteOfTheLastFramesKeepsEveryWholeFrameBefore) {
  std::vector<std::pair<QString, QString>> frames;  // key, value in file order
  std::vector<qint64> ends{0};
  {
    Box& b = open();
    for (int i = 0; i < 4; ++i) {
      const QString k = QStringLiteral("w%1").arg(i);
      b.put(k, Value(QStringLiteral("第 %1 个").arg(i)));
      frames.emplace_back(k, QStringLiteral("第 %1 个").arg(i));
      ends.push_back(fileSize());
    }
    // One batch of three frames written with one append, then a deletion.
    b.putAll({{"x", Value("x1")}, {"y", Value("y1")}, {"w1", Value("w1 again")}});
    const qint64 afterBatch = fileSize();
    (void)afterBatch;
    // A removal is a frame too, so the last cuts fall inside it. Cut there, "w2" must still be
    // present.
    b.deleteKey("w2");
  }
  const QByteArray full = readAll(path());
  {
    // The frame boundaries, as the scanner sees them.
    const FrameScan scan = scanFrames(full.constData(), static_cast<std::size_t>(full.size()), &store->registry());
    ASSERT_FALSE(scan.damaged);
    // Four single puts, three frames of the batch and one removal.
    ASSERT_EQ(scan.frameCount, 8);
  }
  // Frame ends, found by walking the lengths.
  std::vector<qint64> frameEnds{0};
  // Walks the lengths independently of the scanner, so the expected cut points do not come from
  // the code under test.
  for (qint64 at = 0; at < full.size();) {
    // Two of the four length bytes are enough because the frames here are far below 65,536 bytes.
    // The cast to an unsigned byte keeps values from 0x80 up from turning negative. The shift
    // binds tighter than the or, so it applies to the second byte alone.
    const auto len = static_cast<qint64>(static_cast<std::uint8_t>(full[at])) |
                     static_cast<qint64>(static_cast<std::uint8_t>(full[at + 1])) << 8;
    at += len;
    frameEnds.push_back(at);
  }
  // There are 9 ends, counting the 0 at the start, so index 9 - 5 = 4 is the end of the fourth
  // frame. The cuts begin right behind the four single puts and go through the batch and the
  // removal.
  const qint64 firstCut = frameEnds[frameEnds.size() - 5];  // the last four frames
  // The uncut file is left out, since it has nothing to recover.
  for (qint64 cut = firstCut; cut < full.size(); ++cut) {
    restart();
    QFile::remove(path());
    writeAll(path(), full.left(cut));
    qint64 wholeEnd = 0;
    for (qint64 e : frameEnds) {
      // The ends ascend, so the last one that fits is kept: the end of the last whole frame. A cut
      // exactly on a boundary loses nothing.
      if (e <= cut) wholeEnd = e;
    }
    // The expected entries come from scanning the undamaged bytes up to that end. A cut inside the
    // batch therefore expects its first whole frames to stay: a batch is one append, but not all
    // or nothing after a crash.
    const FrameScan expected =
        scanFrames(full.constData(), static_cast<std::size_t>(wholeEnd), &store->registry());
    Box& b = open();
    ASSERT_EQ(b.length(), expected.live.size()) << "cut at " << cut;
    for (const Slot& slot : expected.live) {
      const QString key = EntryKey(keyAt(full.constData(), slot.fileOffset)).text();
      EXPECT_EQ(b.get(key).toText(), frameValue(full.constData(), slot.fileOffset, slot.length, &store->registry()).toText()) << "cut at " << cut << ", key " << key.toStdString();
    }
    EXPECT_EQ(fileSize(), wholeEnd) << "cut at " << cut;
    EXPECT_TRUE(QDir(dir.path()).entryList({"things.box.damaged-*"}).isEmpty()) << "cut at " << cut << ": a torn append keeps no side file";
    // Shows that the box appends at the new end of the file, and the reopening below shows that
    // the frame is found there.
    b.put("after", Value("written after recovery"));
    restart();
    EXPECT_EQ(open().get("after").toText(), "written after recovery") << "cut at " << cut;
  }
}

TEST_F(BoxTest, DamagedInputsEndInRecoveryNeverACrash) {
  // What an open must leave of a file that consists of the given bytes alone.
  struct Case {
    const char* name;
    QByteArray bytes;
    std::size_t keysLeft;
    bool sideFile;  // kept unless only a torn append explains the bytes
  };
  // A file shorter than a length field, or a length beyond the end, is what an unfinished append
  // leaves, so it is cut without a copy. The random bytes belong here too: read as a length they
  // give 0xc0113a8f. A length of 5 or 0 can belong to no frame, however the append was stopped, so
  // those bytes are kept.
  const Case cases[] = {
      {"zero-length file", QByteArray(), 0, false},
      {"three stray bytes", QByteArray("\x01\x02\x03", 3), 0, false},
      {"length below the minimum", QByteArray("\x05\x00\x00\x00\x01\x00\x00\x00", 8), 0, true},
      {"length far past the end", QByteArray("\xff\xff\xff\x7f\x01\x00\x00\x00\x00\x00", 10), 0, false},
      {"random bytes", QByteArray::fromHex("8f3a11c0deadbeef00112233445566778899aabbccddeeff"), 0, false},
      {"zeros where a frame should be", QByteArray(64, '\0'), 0, true},
  };
  for (const auto& c : cases) {
    restart();
    QFile::remove(path());
    // Removes the copies of earlier cases, so that the count below belongs to this case alone.
    for (const QString& old : QDir(dir.path()).entryList({"things.box.damaged-*"})) QFile::remove(dir.file(old));
    writeAll(path(), c.bytes);
    Box& b = open();
    EXPECT_EQ(b.length(), c.keysLeft) << c.name;
    EXPECT_EQ(fileSize(), 0) << c.name;
    const QStringList sides = QDir(dir.path()).entryList({"things.box.damaged-*"});
    EXPECT_EQ(sides.size(), c.sideFile ? 1 : 0) << c.name;
    if (c.sideFile && !sides.isEmpty()) {
      EXPECT_EQ(readAll(dir.file(sides.front())), c.bytes) << c.name;
    }
  }
}

// These frames have a correct checksum, so the bytes are what some program meant to write. Cutting
// them off would destroy data that another reader may understand, so the open throws and leaves
// the file alone.
TEST_F(BoxTest, UndecodableContentFailsTheOpenAndChangesNoByte) {
  struct Case {
    const char* name;
    // Writes what lies between the length and the checksum. The loop adds those two around it.
    std::function<void(BinaryWriter&)> body;  // key and value bytes of one frame
    const char* message;
  };
  const Case cases[] = {
      {"key kind 7", [](BinaryWriter& w) { w.writeByte(7); w.writeByte(1); }, "Unsupported key type. Frame might be corrupted."},
      {"tag without decoder", [](BinaryWriter& w) { w.writeByte(1); w.writeByte(1); w.writeByte('k'); w.writeByte(13); }, "unknown typeId: 13"},
      {"value past its frame", [](BinaryWriter& w) { w.writeByte(1); w.writeByte(1); w.writeByte('k'); w.writeByte(2); w.writeByte(0); }, "Not enough bytes available."},
      {"record missing a required field",
       [](BinaryWriter& w) {
         // Type ids of records start at 32. The record then states 1 field, number 0 with the text
         // "f", so field 1 is absent.
         w.writeByte(1); w.writeByte(1); w.writeByte('f');
         w.writeByte(32 + 0);  // Folder with only its id
         w.writeByte(1); w.writeByte(0); w.writeText("f");
       },
       "Folder field 1 is missing."},
  };
  for (const auto& c : cases) {
    restart();
    {
      BinaryWriter good(&store->registry());
      const Value okValue(true);
      // A good frame comes first, so that the error must name a real offset and not just 0. It
      // takes 4 + 1 + 1 + 2 + 2 + 4 = 14 bytes.
      appendFrame(good, BoxKey::text("ok"), &okValue);
      BinaryWriter frame(&store->registry());
      // Holds the place of the length, which is known once the body has been written.
      frame.writeUint32(0);
      c.body(frame);
      const auto len = static_cast<std::uint32_t>(frame.size() + 4);
      // Must come before the checksum, which covers the length bytes as well. In the other order
      // the frame would fail its checksum and be cut as damage instead of reaching the decoder.
      frame.patchUint32(0, len);
      frame.writeUint32(crc32Of(frame.data(), len - 4));
      writeAll(path(), good.take() + frame.take());
    }
    const QByteArray before = readAll(path());
    try {
      open();
      ADD_FAILURE() << c.name << ": opened";
    } catch (const BoxDamagedError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
      EXPECT_EQ(e.offset(), 14u) << c.name << ": the offset of the undecodable frame, after the good one";
      EXPECT_NE(std::string(e.what()).find("at offset 14"), std::string::npos) << c.name << ": " << e.what();
    }
    // The good frame stays as well: a failed open does not shorten the file even though it knows
    // where the trouble starts.
    EXPECT_EQ(readAll(path()), before) << c.name;
    EXPECT_FALSE(store->isBoxOpen("things"));
    // A lock left behind by the failed open would block the next attempt to open this box.
    EXPECT_FALSE(QFileInfo::exists(dir.file("things.lock"))) << c.name << ": the lock is released";
    EXPECT_TRUE(QDir(dir.path()).entryList({"things.box.damaged-*"}).isEmpty()) << c.name << ": the box itself sets nothing aside";
  }
}

TEST_F(BoxTest, SixtySecondPutOfOneKeyCompactsToOneFrame) {
  Box& b = open();
  // The first put replaces nothing, so 61 puts leave 60 superseded entries. The next put makes it
  // 61, which crosses the threshold.
  for (int i = 1; i <= 61; ++i) b.put("k", Value(std::int64_t{i}));
  EXPECT_EQ(b.supersededCount(), 60) << "60 superseded is not yet more than 60";
  b.put("k", Value(std::int64_t{62}));
  EXPECT_EQ(b.supersededCount(), 0);
  const QByteArray bytes = readAll(path());
  const FrameScan scan = scanFrames(bytes.constData(), static_cast<std::size_t>(bytes.size()), &store->registry());
  // The 61 replaced frames are gone from the disk, not merely from the count.
  EXPECT_EQ(scan.frameCount, 1);
  ASSERT_EQ(scan.live.size(), 1u);
  EXPECT_EQ(frameValue(bytes.constData(), scan.live[0].fileOffset, scan.live[0].length, &store->registry()).toInt(), 62);
  // The next append must go to the new file. A handle still on the replaced file would take the
  // write, and the restart would show it missing.
  b.put("other", Value("after compaction"));
  restart();
  Box& again = open();
  EXPECT_EQ(again.get("k").toInt(), 62);
  EXPECT_EQ(again.get("other").toText(), "after compaction");
}

TEST_F(BoxTest, BoxEmptiedByDeletionsIsCompacted) {
  Box& b = open();
  std::vector<QString> keys;
  for (int i = 0; i < 70; ++i) keys.push_back(QStringLiteral("k%1").arg(i));
  for (const QString& k : keys) b.put(k, Value(QString(50, 'v')));
  // Removes all 70 in one batch, which passes the limit of 60 with no live entry left to copy.
  b.deleteAll(keys);
  EXPECT_EQ(b.length(), 0u);
  EXPECT_EQ(b.supersededCount(), 0) << "70 removals of 0 live keys is over any share";
  // The removal frames are dropped too. With the older frames gone there is nothing left for them
  // to cancel.
  EXPECT_EQ(fileSize(), 0);
  b.put("new", Value("after"));
  restart();
  Box& again = open();
  EXPECT_EQ(again.keys(), (std::vector<QString>{"new"}));
}

// A rename that fails (another program holds the box file) leaves the box
// open on its old file: later writes and flushes work, and a later write
// compacts once the rename works again.
TEST_F(BoxTest, FailedCompactionRenameKeepsTheBoxWorking) {
  // Static, so that the lambda can count without a capture. It is set to 0 separately because a
  // static keeps its value if the test is repeated within one process.
  static int refused = 0;
  refused = 0;
  // Stands in for the step that puts the finished copy in place of the box file. The previous
  // function is kept and must be put back, since the hook outlives this test.
  const ReplaceFileFunction previous = setReplaceFileFunction([](const QString&, const QString&, std::string* why) {
    ++refused;
    if (why) *why = "held open by another program";
    return false;
  });
  Box& b = open();
  b.put("keep", Value("me"));
  testing::internal::CaptureStderr();
  // The 62nd put brings the count to 61 and starts a compaction, which the hook refuses. The puts
  // themselves must still succeed.
  for (int i = 1; i <= 70; ++i) b.put("k", Value(std::int64_t{i}));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_GT(refused, 0);
  EXPECT_NE(log.find("held open by another program"), std::string::npos) << log;
  // The finished copy is removed after the failure. Left lying there, it would soon be older than
  // the box file.
  EXPECT_FALSE(QFileInfo::exists(compactionPath()));
  // 70 puts of one key supersede 69 entries, and all of them are still counted.
  EXPECT_GT(b.supersededCount(), 60) << "nothing was compacted";
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(b.put("later", Value("still written")));
  EXPECT_NO_THROW(b.flush());
  testing::internal::GetCapturedStderr();
  // Put back before the next write, which is the one that must be able to compact.
  setReplaceFileFunction(previous);
  EXPECT_EQ(b.get("k").toInt(), 70);
  // The rename works again: the next write compacts.
  b.put("k", Value(std::int64_t{71}));
  // The count was still over the limit, so one more write is enough to start the compaction again.
  EXPECT_EQ(b.supersededCount(), 0);
  restart();
  Box& again = open();
  EXPECT_EQ(again.get("keep").toText(), "me");
  EXPECT_EQ(again.get("later").toText(), "still written");
  EXPECT_EQ(again.get("k").toInt(), 71);
  const QByteArray bytes = readAll(path());
  // One frame each for "keep", "later" and "k".
  EXPECT_EQ(scanFrames(bytes.constData(), static_cast<std::size_t>(bytes.size()), &store->registry()).frameCount, 3);
}

// The rename of a compaction reaches the disk before anything is appended
// to the new file: its folder is synced right after it.
TEST_F(BoxTest, CompactionSyncsTheFolderAfterTheRename) {
  // Static for the same reason as a counter in such a hook: the lambdas have no captures. Both
  // hooks add to one list, so the order between them can be seen.
  static std::vector<std::string> events;
  events.clear();
  const ReplaceFileFunction previousReplace = setReplaceFileFunction([](const QString& from, const QString& to, std::string*) {
    events.push_back("rename");
    // QFile::rename refuses to overwrite an existing file, so the target is removed first.
    return QFile::remove(to) && QFile::rename(from, to);
  });
  const FolderSyncObserver previousSync = setFolderSyncObserver([](const QString& p) {
    events.push_back("sync " + QFileInfo(p).fileName().toStdString());
  });
  Box& b = open();
  for (int i = 1; i <= 62; ++i) b.put("k", Value(std::int64_t{i}));
  setFolderSyncObserver(previousSync);
  setReplaceFileFunction(previousReplace);
  EXPECT_EQ(b.supersededCount(), 0);
  // The whole list is compared, so a sync before the rename, a missing sync or a second compaction
  // would each fail. If the rename were not on disk first, a crash could bring back the old file
  // without the entries appended to the new one.
  EXPECT_EQ(events, (std::vector<std::string>{"rename", "sync things.box"}));
}

TEST_F(BoxTest, CompactionKeepsEveryLiveEntryAcrossManyChunks) {
  Box& b = open();
  // After half of the entries are removed, about 150,000 bytes are still live, which is more than
  // two chunks.
  const QString big(3000, QChar('x'));  // 100 entries > several 64,000-byte chunks
  for (int i = 0; i < 100; ++i) b.put(QStringLiteral("k%1").arg(i, 3, 10, QChar('0')), Value(big + QString::number(i)));
  // Removing every second key leaves gaps between the live frames, so the copy cannot take the
  // file as one piece. The 50 removals stay below the limit of 60, which leaves the compaction to
  // the explicit call.
  for (int i = 0; i < 100; i += 2) b.deleteKey(QStringLiteral("k%1").arg(i, 3, 10, QChar('0')));
  b.compact();
  EXPECT_EQ(b.supersededCount(), 0);
  // Written after the move, so the reopening checks a live entry of the copy being replaced by a
  // frame appended to it.
  b.put("k001", Value("replaced"));
  restart();
  Box& again = open();
  ASSERT_EQ(again.length(), 50u);
  EXPECT_EQ(again.get("k001").toText(), "replaced");
  EXPECT_EQ(again.get("k099").toText(), big + "99");
  EXPECT_FALSE(QFileInfo::exists(compactionPath()));
}

// Compaction moves the frames in the file, not in the bytes kept from open:
// entries read at open and not built yet are read from their old place.
TEST_F(BoxTest, EntriesReadAtOpenStayReadableAfterCompactionsMoveTheirFrames) {
  {
    Box& b = open();
    for (int i = 0; i < 200; ++i) b.put(QStringLiteral("k%1").arg(i, 3, 10, QChar('0')), Value(QStringLiteral("v%1").arg(i)));
  }
  restart();
  Box& b = open();
  // The first half goes: every later frame moves towards the start.
  for (int i = 0; i < 100; ++i) b.deleteKey(QStringLiteral("k%1").arg(i, 3, 10, QChar('0')));
  // From here on the place of a frame in the file differs from its place in the bytes kept since
  // the open. Using the new offset on the old bytes would read another entry or the middle of one.
  b.compact();
  b.put(QStringLiteral("k150"), Value(QStringLiteral("new")));
  for (int i = 100; i < 130; ++i) b.deleteKey(QStringLiteral("k%1").arg(i, 3, 10, QChar('0')));
  // The second compaction moves frames that were moved before, together with the new frame of
  // "k150", which has no place in the kept bytes.
  b.compact();
  // 200 entries less the first 100 and then 30 more.
  ASSERT_EQ(b.length(), 70u);
  const std::vector<QString> keys = b.keys();
  ASSERT_EQ(keys.size(), 70u);
  EXPECT_EQ(keys.front(), QStringLiteral("k130"));
  EXPECT_EQ(keys.back(), QStringLiteral("k199"));
  for (int i = 130; i < 200; ++i) {
    const QString expected = i == 150 ? QStringLiteral("new") : QStringLiteral("v%1").arg(i);
    // The first read of these values since the open. "v131", for example, is decoded here from its
    // old place, while "k150" must give the newer value.
    EXPECT_EQ(b.get(QStringLiteral("k%1").arg(i, 3, 10, QChar('0'))).toText(), expected) << i;
  }
  restart();
  Box& again = open();
  ASSERT_EQ(again.length(), 70u);
  EXPECT_EQ(again.get(QStringLiteral("k131")).toText(), QStringLiteral("v131"));
  EXPECT_EQ(again.get(QStringLiteral("k150")).toText(), QStringLiteral("new"));
}

TEST_F(BoxTest, LeftoverCompactionFileIsRestoredOrDiscarded) {
  Box& b = open();
  b.put("a", Value("kept"));
  restart();
  const QByteArray content = readAll(path());
  // Compaction finished its copy but the rename did not happen.
  QFile::rename(path(), compactionPath());
  testing::internal::CaptureStderr();
  // The box file is absent and the compaction file is there, so it holds the one copy of the data.
  // Creating an empty box instead would lose it.
  EXPECT_EQ(open().get("a").toText(), "kept");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Restoring compacted file."), std::string::npos);
  restart();
  // With the box file present, a stray compaction file is stale and deleted.
  writeAll(compactionPath(), QByteArray("stale"));
  // The stray file must not be preferred or merged: the box file is the one that took the latest
  // writes.
  EXPECT_EQ(open().get("a").toText(), "kept");
  EXPECT_FALSE(QFileInfo::exists(compactionPath()));
}

TEST_F(BoxTest, SecondOpenerIsToldTheBoxIsLockedAndTouchesNothing) {
  Box& b = open();
  b.put("a", Value("mine"));
  // Plays the part of a compaction that the first store has under way. Cleaning up leftovers
  // before taking the lock would delete it.
  writeAll(compactionPath(), QByteArray("in progress"));
  // A second store in the same process, so the lock must also hold between stores and not just
  // between processes.
  BoxStore other;
  other.init(dir.path());
  registerRecordAdapters(other.registry());
  EXPECT_THROW(other.openBox("things"), BoxLockedError);
  EXPECT_TRUE(QFileInfo::exists(compactionPath())) << "the other opener must not clean up our files";
  EXPECT_EQ(b.get("a").toText(), "mine");
  b.put("b", Value("still writable"));
}

// Several boxes open at once: each one that fails says why in its own
// place and stays closed, the others open with their entries, a box of many
// entries as well as empty ones.
TEST_F(BoxTest, BoxesOpenedTogetherFailOneByOne) {
  for (int i = 0; i < 5000; ++i) open("big").put(QStringLiteral("k%1").arg(i, 5, 10, QChar('0')), Value(i));
  open("held").put("a", Value(1));
  // Frees the lock on "held", so that the other store can take it below.
  restart();
  BoxStore other;
  other.init(dir.path());
  registerRecordAdapters(other.registry());
  other.openBox("held");
  // One frame with the correct length 11 = 4 + 1 + 1 + 1 + 4, the unknown key kind 7 and a wrong
  // checksum. The checksum decides first: this counts as damage and is cut, while the same kind
  // under a correct checksum makes the open fail.
  writeAll(path("damaged"), QByteArray("\x0b\x00\x00\x00\x07\x01kxxxx", 11));

  const std::vector<std::exception_ptr> failures = store->openBoxes({"big", "held", "empty", "damaged", "BIG"});
  // One place per name, in the order given and with the repeated name included. A null pointer
  // means that the box opened.
  ASSERT_EQ(failures.size(), 5u);
  EXPECT_FALSE(failures[0]);
  EXPECT_THROW(std::rethrow_exception(failures[1]), BoxLockedError);
  EXPECT_FALSE(failures[2]);
  EXPECT_FALSE(failures[3]) << "a damaged tail is cut at open, not a failure";
  EXPECT_FALSE(failures[4]) << "the same box named twice opens once";
  ASSERT_TRUE(store->isBoxOpen("big"));
  EXPECT_EQ(store->box("big")->length(), 5000u);
  EXPECT_EQ(store->box("big")->get("k04999").toInt(), 4999);
  EXPECT_FALSE(store->isBoxOpen("held"));
  EXPECT_TRUE(store->isBoxOpen("empty"));
  EXPECT_EQ(store->box("damaged")->length(), 0u);
}

TEST_F(BoxTest, ClosedBoxRefusesWork) {
  Box& b = open();
  // The store object stays alive, so the reference still works and each call must notice for
  // itself that the box is closed.
  store->close();
  EXPECT_THROW(b.put("a", Value(true)), BoxError);
  EXPECT_THROW(b.get("a"), BoxError);
}

TEST_F(BoxTest, OverlongKeyIsRefusedAndNothingChanges) {
  Box& b = open();
  // The frame stores the key's length in one byte, so 255 bytes is the longest key.
  const QString ok(255, QChar('k'));
  b.put(ok, Value(true));
  // 85 characters of 3 bytes and one of 1 byte: 256. It is just 86 UTF-16 units, so a check on the
  // QString's length would let it through.
  const QString tooLong = QString(85, QChar(0x4e2d)) + "x";  // 256 bytes of UTF-8
  EXPECT_THROW(b.put(tooLong, Value(true)), BoxError);
  // The key must be refused before the index takes it, or the box would list an entry that has no
  // frame.
  EXPECT_FALSE(b.containsKey(tooLong));
  restart();
  EXPECT_TRUE(open().containsKey(ok));
}

TEST_F(BoxTest, FailedAppendRestoresIndexAndFile) {
  Box& b = open();
  b.put("a", Value("before"));
  const qint64 size = fileSize();
  {
    // Let the file grow by a few bytes only, so the next append fails part-way.
    FileSizeLimit limit(size + 10);
    ASSERT_TRUE(limit.set);
    EXPECT_THROW(b.putAll({{"a", Value(QString(100, 'x'))}, {"b", Value("new")}}), BoxError);
  }
  // The old value must come back for a replaced key, and a new key must go away again.
  EXPECT_EQ(b.get("a").toText(), "before");
  EXPECT_FALSE(b.containsKey("b"));
  // The bytes already written are cut off. A later append behind them would otherwise sit after a
  // torn frame and be lost at the next open.
  EXPECT_EQ(fileSize(), size) << "no half batch is left in the file";
  b.put("c", Value("later"));
  restart();
  Box& again = open();
  EXPECT_EQ(again.get("a").toText(), "before");
  EXPECT_FALSE(again.containsKey("b"));
  EXPECT_EQ(again.get("c").toText(), "later");
}

TEST_F(BoxTest, DeleteFromDiskRemovesEveryFile) {
  Box& b = open();
  b.put("a", Value(true));
  writeAll(compactionPath(), QByteArray("x"));
  // Called while the box is open, so it has to be closed as well as removed. The leftover
  // compaction file must go too, or the next open would restore it as the box.
  store->deleteBoxFromDisk("things");
  EXPECT_FALSE(QFileInfo::exists(path()));
  EXPECT_FALSE(QFileInfo::exists(compactionPath()));
  EXPECT_FALSE(QFileInfo::exists(dir.file("things.lock")));
  EXPECT_EQ(open().length(), 0u);
}

TEST_F(BoxTest, RecordsAreBoundToTheirKey) {
  Box& b = open();
  auto folder = std::make_shared<Folder>();
  folder->id = "f1";
  folder->name = "听力";
  folder->createdAt = DateTime::utc(2024, 5, 6);
  b.put("f1", Value(folder));
  folder->name = "改名";
  // Needs neither box nor key: put() bound the record to both, so save() writes it again under
  // "f1".
  folder->save();
  // A record has one key to save under. Bound to two, save() could update just one of them and the
  // entries would drift apart.
  EXPECT_THROW(b.put("f2", Value(folder)), BoxError) << "one instance, one key";
  restart();
  auto back = open().get("f1").as<Folder>();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->name, "改名");
  // The binding is made anew for records read from the file, not just for those that were put.
  EXPECT_EQ(back->key(), "f1");
}

// Reopening finds what was written, whatever order the keys came in: runs of
// ascending ids interleaved (as the review log writes them), keys out of
// order, replacements and deletions, including of the key placed last.
TEST_F(BoxTest, ReopeningFindsEveryKeyWhateverOrderItWasWrittenIn) {
  // A fixed seed repeats the same sequence of writes, so a failure can be reproduced.
  std::mt19937 rng(11);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    restart();
    store->deleteBoxFromDisk("things");
    Box& b = open();
    std::map<QString, QString> want;
    std::vector<QString> written;
    int counters[3] = {0, 0, 0};
    int changes = 0;
    for (int step = 0; step < 300; ++step) {
      // Out of ten, 0 to 5 continue an ascending run, 6 and 7 write a scattered key, 8 replaces an
      // earlier key and 9 removes one.
      const int what = std::uniform_int_distribution<int>(0, 9)(rng);
      QString key;
      if (what < 6) {
        const int run = what % 3;
        // Three runs with their own counters, such as "a_000000", "h_000000" and "w_000000". Each
        // ascends, but together they arrive interleaved.
        key = QStringLiteral("%1_%2").arg(QStringLiteral("ahw").at(run)).arg(counters[run]++, 6, 10, QLatin1Char('0'));
      } else if (what < 8 || written.empty()) {
        key = QStringLiteral("m_%1").arg(std::uniform_int_distribution<int>(0, 99999)(rng));
      } else {
        // The list also keeps keys that have been removed since, so this can write a removed key
        // again.
        key = written[std::uniform_int_distribution<std::size_t>(0, written.size() - 1)(rng)];
      }
      const bool remove = what == 9 && !written.empty();
      // Counts changes to live keys only, because the first condition stops the count for others.
      // At most 50 entries are superseded, under the limit of 60, so the file keeps its full
      // history for the reopening.
      if (want.count(key) && ++changes > 50) continue;  // stay below compaction
      if (remove) {
        b.deleteKey(key);
        want.erase(key);
      } else {
        const QString value = QStringLiteral("v%1").arg(step);
        b.put(key, Value(value));
        want[key] = value;
        written.push_back(key);
      }
    }
    const int superseded = b.supersededCount();
    restart();
    Box& again = open();
    std::map<QString, QString> got;
    for (const QString& k : again.keys()) got[k] = again.get(k).toText();
    ASSERT_EQ(got, want);
    // The count made while reading the file must equal the one kept while writing it, or the
    // moment of compaction would depend on restarts.
    EXPECT_EQ(again.supersededCount(), superseded);
  }
}

// Entries read at open and entries written since live side by side: every
// listing, prefix walk and lookup agrees with a plain map of the same writes,
// across reopens, replacements, removals and compactions.
TEST_F(BoxTest, EntriesReadAtOpenAndWrittenSinceAgreeWithAMap) {
  // Short pieces that build keys with shared prefixes. The emoji and U+E000 sort differently by
  // UTF-16 units than by UTF-8 bytes: its first surrogate D83D comes before E000.
  const QString pieces[] = {"a", "b", "sh_", "wh_", QString::fromUtf8("中"), QStringLiteral("\uE000"),
                            QString::fromUcs4(U"\U0001F600", 1), "z"};
  std::mt19937 rng(5);
  auto randomKey = [&] {
    QString k;
    // One to three pieces out of eight allow 8 + 64 + 512 = 584 keys, so 3000 steps hit existing
    // keys often.
    for (int n = 1 + static_cast<int>(rng() % 3); n > 0; --n) k += pieces[rng() % std::size(pieces)];
    return k;
  };
  std::map<QString, QString> want;
  // A pointer and not a reference, because each restart gives a new box to look at.
  Box* b = &open();
  auto check = [&](int step) {
    SCOPED_TRACE(step);
    std::vector<QString> wantKeys;
    // The map sorts with QString's own comparison, which is also the order the box promises.
    for (const auto& [k, v] : want) wantKeys.push_back(k);
    ASSERT_EQ(b->keys(), wantKeys);
    ASSERT_EQ(b->length(), want.size());
    std::vector<QString> visited;
    b->forEach([&](const EntryKey& k, const Value& v) {
      visited.push_back(k.text());
      EXPECT_EQ(v.toText(), want[k.text()]);
    });
    EXPECT_EQ(visited, wantKeys);
    for (const QString& prefix : pieces) {
      std::vector<QString> expected;
      for (const auto& [k, v] : want) {
        if (k.startsWith(prefix)) expected.push_back(k);
      }
      EXPECT_EQ(b->keysStartingWith(prefix), expected) << prefix.toStdString();
    }
    for (int i = 0; i < 20; ++i) {
      const QString k = randomKey();
      EXPECT_EQ(b->containsKey(k), want.count(k) > 0) << k.toStdString();
      // Values written here are texts, so a null result means that the key is absent.
      EXPECT_EQ(b->get(k).isNull(), want.count(k) == 0) << k.toStdString();
    }
  };
  int compactions = 0;
  for (int step = 0; step < 3000; ++step) {
    // Out of 40, 0 reopens the box, 1 to 7 remove a key, 8 and 9 write a batch of three, and the
    // other 30 put one entry.
    const int what = static_cast<int>(rng() % 40);
    if (what == 0) {
      restart();
      b = &open();
    } else if (what < 8) {
      const QString k = randomKey();
      b->deleteKey(k);
      want.erase(k);
    } else if (what < 10) {
      std::vector<std::pair<QString, Value>> batch;
      for (int i = 0; i < 3; ++i) {
        const QString k = randomKey();
        const QString v = QStringLiteral("b%1.%2").arg(step).arg(i);
        batch.emplace_back(k, Value(v));
        // The batch may draw the same key twice. The map then keeps the later value, as putAll()
        // must.
        want[k] = v;
      }
      b->putAll(std::move(batch));
    } else {
      const QString k = randomKey();
      const QString v = QStringLiteral("v%1").arg(step);
      const int supersededBefore = b->supersededCount();
      b->put(k, Value(v));
      want[k] = v;
      // A put raises the count or leaves it, so a lower count afterwards means that this put
      // compacted.
      if (b->supersededCount() < supersededBefore) ++compactions;
    }
    if (step % 100 == 0) {
      check(step);
      // A failed ASSERT inside the lambda leaves just the lambda. Without this the loop would go
      // on with a box that already differs.
      if (HasFatalFailure()) return;
    }
  }
  check(3000);
  // Makes sure that the steps did reach a compaction, without which part of the comparison would
  // be missing.
  EXPECT_GT(compactions, 0);
}

// Once every entry read at open is gone, the box lets go of the file's bytes
// and goes on with what is written after.
TEST_F(BoxTest, EveryEntryReadAtOpenRemovedThenMoreWritten) {
  {
    Box& b = open();
    b.put("a", Value("1"));
    b.put("b", Value("2"));
  }
  // An entry read at open can go in two ways: removed, or replaced by one written since. Both must
  // leave none of the old ones in use.
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replaced" : "removed");
    restart();
    store->deleteBoxFromDisk("things");
    {
      Box& b = open();
      b.put("a", Value("1"));
      b.put("b", Value("2"));
    }
    restart();
    Box& b = open();
    if (replace) {
      b.putAll({{"a", Value("x")}, {"b", Value("y")}});
    } else {
      b.deleteAll({"a", "b"});
    }
    // Written once both old entries are out of use, when there is nothing left from the open to
    // look through.
    b.put("c", Value("3"));
    EXPECT_EQ(b.containsKey("a"), replace);
    EXPECT_EQ(b.get("b").isNull(), !replace);
    const std::vector<QString> expected = replace ? std::vector<QString>{"a", "b", "c"} : std::vector<QString>{"c"};
    EXPECT_EQ(b.keys(), expected);
    EXPECT_EQ(b.keysStartingWith("a").size(), replace ? 1u : 0u);
    restart();
    EXPECT_EQ(open().keys(), expected);
  }
}

// A key that is not well-formed UTF-8 (written by something else, its checksum
// right) is read as before, decoded with replacement characters, and the rest
// of the box works as usual.
TEST_F(BoxTest, KeysThatAreNotWellFormedUtf8AreReadDecoded) {
  // Builds the frame by hand, because put() takes a QString and cannot produce such key bytes. The
  // checksum is correct, so the frame is neither cut nor refused.
  auto frameWithKey = [&](const QByteArray& keyBytes, const Value& value) {
    BinaryWriter frame(&store->registry());
    frame.writeUint32(0);
    // A name before :: is looked up among namespaces and types, so the local variable of the same
    // name does not hide it.
    frame.writeByte(frame::kTextKeyKind);
    frame.writeByte(static_cast<std::uint8_t>(keyBytes.size()));
    frame.writeBytes(keyBytes.constData(), keyBytes.size());
    frame.write(value);
    const auto len = static_cast<std::uint32_t>(frame.size() + 4);
    frame.patchUint32(0, len);
    frame.writeUint32(crc32Of(frame.data(), len - 4));
    return frame.take();
  };
  const QByteArray overlong("\xC0\xAF");
  const QByteArray alike("\xFF\xFE");  // decodes to the same two replacement characters
  // The case depends on this: two different byte keys that become one text key once decoded.
  ASSERT_EQ(QString::fromUtf8(overlong), QString::fromUtf8(alike));
  writeAll(path(), frameWithKey("m", Value("middle")) + frameWithKey(overlong, Value("first")) +
                       frameWithKey("a", Value("start")) + frameWithKey(alike, Value("second")));
  const QString odd = QString::fromUtf8(overlong);
  {
    Box& b = open();
    // The replacement character U+FFFD sorts after the letters. Comparing the raw bytes as they
    // stand would also leave two entries here instead of one.
    EXPECT_EQ(b.keys(), (std::vector<QString>{"a", "m", odd}));
    EXPECT_EQ(b.get(odd).toText(), "second") << "the later frame of the same decoded key wins";
    // The first odd frame is replaced by the second while the file is read, although their key
    // bytes differ.
    EXPECT_EQ(b.supersededCount(), 1);
    b.put("b", Value("added"));
    b.deleteKey("m");
    EXPECT_EQ(b.keys(), (std::vector<QString>{"a", "b", odd}));
  }
  restart();
  Box& b = open();
  EXPECT_EQ(b.keys(), (std::vector<QString>{"a", "b", odd}));
  EXPECT_EQ(b.get("b").toText(), "added");
}

// Keys compare as QString::compare does, also where the four-units-at-a-time
// step stops (mismatch in the first or last unit of a block, one key a prefix
// of the other) and for surrogates against the private use area.
TEST(BoxKeyOrder, FollowsQStringCompare) {
  // With blocks of four units, "bbcdefgh" differs in the first unit, "abcdxfgh" in the first of
  // the second block and "abcdefgi" in its last. "abcd" and "abcde" end at and just past a block.
  const std::vector<QString> keys = {
      "", "a", "ab", "abc", "abcd", "abcde", "abcdefgh", "abcdefgi", "abcdefghi", "bbcdefgh", "abcdxfgh",
      "sh_1700000000000_s_1", "sh_1700000000000_s_2", "sh_1700000000001_s_1", "wh_1700000000000_word",
      QString::fromUtf8("\xF0\x90\x80\x80"), QString::fromUtf8("\xEF\xBC\xA1"), QString::fromUtf8("abc\xEF\xBC\xA1"),
      QString::fromUtf8("abc\xF0\x90\x80\x80"), QString::fromUtf8("默认分组"), QString::fromUtf8("默认分组2"),
  };
  // Takes each pair in both orders and each key with itself, so a comparison that calls a key
  // smaller than itself fails too.
  for (const QString& a : keys) {
    for (const QString& b : keys) {
      EXPECT_EQ(BoxKey::text(a) < BoxKey::text(b), QString::compare(a, b, Qt::CaseSensitive) < 0)
          << a.toStdString() << " vs " << b.toStdString();
    }
  }
  // Integer keys sort before text keys, even before the empty text.
  EXPECT_TRUE(BoxKey::integer(9) < BoxKey::text(""));
}

// A box read at open builds each value on its first read; whatever happens to
// an entry before that (replaced, removed, compacted away from its place in
// the file, a failed write) leaves every value as written.
TEST_F(BoxTest, ValuesReadAtOpenAreBuiltOnFirstReadWhateverHappensBefore) {
  // What happens to the box between the open and the first read. The step makes the same change to
  // the map, which then holds the expected content.
  struct Step {
    const char* name;
    std::function<void(Box&, std::map<QString, QString>&)> run;
  };
  const std::vector<Step> steps = {
      {"nothing", [](Box&, std::map<QString, QString>&) {}},
      {"one replaced", [](Box& b, auto& want) { b.put("k03", Value("new")); want["k03"] = "new"; }},
      {"one removed", [](Box& b, auto& want) { b.deleteKey("k04"); want.erase("k04"); }},
      {"compacted", [](Box& b, auto& want) {
         int i = 0;
         do {
           b.put("k00", Value(QString::number(i++)));
         } while (b.supersededCount() != 0 && i < 200);
         // The loop raised i once more after its last put, so the value written last is i - 1.
         want["k00"] = QString::number(i - 1);
         EXPECT_LT(i, 200) << "compaction ran";
       }},
      {"a failed write", [&](Box& b, auto&) {
         FileSizeLimit limit(fileSize() + 10);
         ASSERT_TRUE(limit.set);
         // Covers a replacement by a longer text, a replacement by a null value and a new key. The
         // map stays as it was, since none of the three may remain.
         EXPECT_THROW(b.putAll({{"k05", Value(QString(100, 'x'))}, {"k06", Value()}, {"new", Value("x")}}), BoxError);
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    restart();
    store->deleteBoxFromDisk("things");
    std::map<QString, QString> want;
    {
      Box& b = open();
      for (int i = 0; i < 12; ++i) {
        const QString k = QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0'));
        want[k] = QStringLiteral("value %1").arg(i);
        b.put(k, Value(want[k]));
      }
      // Leaves a removed entry in the file, so the open has to skip something. 12 - 1 = 11 values
      // then wait to be built.
      b.deleteKey("k11");
      want.erase("k11");
    }
    restart();
    Box& b = open();
    // The open built no value. Without this the steps below would not test the delay at all.
    EXPECT_EQ(b.undecodedCount(), 11u);
    step.run(b, want);
    std::map<QString, QString> got;
    // The first read of most values, after the step has run.
    for (const QString& k : b.keys()) got[k] = b.get(k).toText();
    EXPECT_EQ(got, want);
    restart();
    Box& again = open();
    got.clear();
    for (const QString& k : again.keys()) got[k] = again.get(k).toText();
    EXPECT_EQ(got, want) << "after a restart";
  }
}

TEST_F(BoxTest, RecordsBuiltOnFirstReadAreBoundAndKeepTheirChanges) {
  Box& b = reopenedWithThreeWords();
  auto pear = b.get("pear").as<Word>();
  ASSERT_TRUE(pear);
  // Reading "pear" built that record alone and left the other two as bytes.
  EXPECT_EQ(b.undecodedCount(), 2u);
  EXPECT_EQ(pear, b.get("pear").as<Word>()) << "built once, then the same record";
  pear->interval = 9;
  pear->save();
  auto all = b.objects<Word>();
  ASSERT_EQ(all.size(), 3u);
  // The objects come in key order, apple, pear, plum, and the one built before is used again, with
  // its change.
  EXPECT_EQ(all[1], pear);
  EXPECT_EQ(all[0]->key(), "apple");
  restart();
  EXPECT_EQ(open().get("pear").as<Word>()->interval, 9);
}

// In a large box a record read at open lives as long as someone holds it:
// while held, every read finds the same instance with its changes; once
// nobody holds it, the next read builds it again from the file, so a change
// never saved is gone. A small box keeps what it built.
TEST_F(BoxTest, RecordsReadAtOpenOfALargeBoxLiveWhileHeld) {
  {
    Box& small = reopenedWithThreeWords();
    // The temporary strong pointer ends with this statement, so the record can live on only if the
    // box itself holds it.
    std::weak_ptr<Word> kept = small.get("pear").as<Word>();
    EXPECT_FALSE(kept.expired()) << "a small box keeps the records it built";
    EXPECT_EQ(small.get("pear").as<Word>(), kept.lock());
    restart();
    store->deleteBoxFromDisk("things");
  }
  // With the three words added, the box is just past the size up to which built records are kept.
  const int texts = static_cast<int>(Box::kKeepBuiltUpTo);
  Box& b = reopenedWithThreeWords(texts);
  ASSERT_GT(b.length(), Box::kKeepBuiltUpTo);
  // A bit mask of the fields to read. The visit below then leaves the others unread.
  const std::uint64_t intervalOnly = fieldsNamed<Word>({"interval"});
  auto intervalSeen = [&](const QString& key) {
    // Stays -1 if the visit passes the key over, which no expected value equals.
    std::int64_t seen = -1;
    b.forEachPartly<Word>(intervalOnly, [&](const EntryKey& k, const Word& w) {
      if (k.text() == key) seen = w.interval;
    });
    return seen;
  };
  std::weak_ptr<Word> dropped;
  {
    auto pear = b.get("pear").as<Word>();
    dropped = pear;
    // Not saved, so the change exists in this instance alone and shows whether a later read got
    // the same one.
    pear->interval = 7;
    EXPECT_EQ(b.get("pear").as<Word>(), pear);
    EXPECT_EQ(intervalSeen("pear"), 7) << "a held record is visited as it is in memory";
    EXPECT_EQ(b.undecodedCount(), 2u + static_cast<std::size_t>(texts));
  }
  EXPECT_TRUE(dropped.expired()) << "the box does not keep a record nobody holds";
  // Letting the record go turned its entry back into one that is still to be built, so the count
  // is up by one again.
  EXPECT_EQ(b.undecodedCount(), 3u + static_cast<std::size_t>(texts));
  EXPECT_EQ(b.get("pear").as<Word>()->interval, 3) << "built again from the file";
  EXPECT_EQ(intervalSeen("pear"), 3);

  // Replaced, removed or closed under its holder, a record leaves the box.
  auto apple = b.get("apple").as<Word>();
  auto plum = b.get("plum").as<Word>();
  auto pear = b.get("pear").as<Word>();
  auto newPear = std::make_shared<Word>();
  newPear->word = "pear";
  newPear->interval = 11;
  // The old instance is still held here. The box must cut its tie to it, or a later save() on the
  // old one would overwrite the new entry.
  b.put("pear", Value(newPear));
  b.deleteKey("plum");
  EXPECT_FALSE(pear->isInBox());
  EXPECT_FALSE(plum->isInBox());
  EXPECT_EQ(b.get("pear").as<Word>(), newPear);
  EXPECT_EQ(b.get("plum").as<Word>(), nullptr);
  apple->interval = 5;
  apple->save();
  // The save wrote a new frame, so the entry now has another place in the file. The lookup must
  // still lead to the held instance.
  EXPECT_EQ(b.get("apple").as<Word>(), apple) << "saved again, the same instance";
  EXPECT_EQ(b.keys().front(), "apple");
  EXPECT_EQ(b.keys().at(1), "pear");
  // Three words less "plum". Replacing and saving do not change the number of entries.
  EXPECT_EQ(b.length(), 2u + static_cast<std::size_t>(texts));
  b.close();
  // Closing unbinds records that someone still holds, so they do not point to a box that no longer
  // works.
  EXPECT_FALSE(apple->isInBox());
  restart();
  Box& again = open();
  EXPECT_EQ(again.get("apple").as<Word>()->interval, 5);
  EXPECT_EQ(again.get("pear").as<Word>()->interval, 11);
  EXPECT_FALSE(again.containsKey("plum"));
  // A record outlives its box: let go after the box is gone, it asks nothing of it.
  auto outliving = again.get("apple").as<Word>();
  // Destroys store and box while the record is still held. Letting it go afterwards must not reach
  // back into the destroyed box.
  store.reset();
  EXPECT_FALSE(outliving->isInBox());
  outliving.reset();
  store = std::make_unique<BoxStore>();
  store->init(dir.path());
  registerRecordAdapters(store->registry());
}

// Reading a few fields visits records without building them: the named
// fields hold what a full read gives, values of other types are passed over,
// and a record already built is visited as it is in memory.
TEST_F(BoxTest, ReadingSomeFieldsBuildsNothing) {
  const DateTime when = DateTime::utc(2025, 3, 4, 5, 6, 7);
  {
    Box& b = open();
    for (int i = 0; i < 4; ++i) {
      auto h = std::make_shared<ReviewHistory>();
      h->id = QStringLiteral("h%1").arg(i);
      h->itemType = i % 2 ? "word" : "sentence";
      h->itemId = QStringLiteral("item %1").arg(i);
      h->rating = "good";
      // One second apart, in microseconds, so a time taken from the wrong record would show.
      h->reviewedAt = when.addMicros(i * 1000000LL);
      h->isDeleted = i == 3;
      h->groupId = "g";
      b.put(h->id, Value(h));
    }
    // Two values that are not review records, one of them a record of another type, which the
    // visit must pass over.
    b.put("not a record", Value("text"));
    auto w = std::make_shared<Word>();
    w->word = "w";
    b.put("w", Value(w));
  }
  restart();
  Box& b = open();
  const auto h2 = b.get("h2").as<ReviewHistory>();
  // Changed but not saved, so the text can come only from the instance in memory and not from the
  // file. Holding h2 until the end keeps that instance in use.
  h2->itemId = "changed in memory";
  const std::uint64_t fields = fieldsNamed<ReviewHistory>({"itemId", "isDeleted", "reviewedAt"});
  struct Seen {
    QString key, itemId, itemType, rating;
    bool isDeleted;
    std::int64_t reviewedAt;
  };
  std::vector<Seen> seen;
  b.forEachPartly<ReviewHistory>(fields, [&](const EntryKey& key, const ReviewHistory& h) {
    seen.push_back({key.text(), h.itemId, h.itemType, h.rating, h.isDeleted, h.reviewedAt.micros});
  });
  // Four of the six entries are review records.
  ASSERT_EQ(seen.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Seen& s = seen[static_cast<std::size_t>(i)];
    EXPECT_EQ(s.key, QStringLiteral("h%1").arg(i));
    EXPECT_EQ(s.itemId, i == 2 ? QStringLiteral("changed in memory") : QStringLiteral("item %1").arg(i));
    EXPECT_EQ(s.isDeleted, i == 3);
    EXPECT_EQ(s.reviewedAt, when.addMicros(i * 1000000LL).micros);
    if (i != 2) {
      EXPECT_EQ(s.itemType, QString()) << "a field not asked for is not read";
      EXPECT_EQ(s.rating, QString());
    } else {
      EXPECT_EQ(s.rating, "good") << "the record built before is visited whole";
    }
  }
  // Six entries less h2. The partial visit read three more records without turning them into built
  // ones.
  EXPECT_EQ(b.undecodedCount(), 5u) << "only h2 was built and is held";
  // A misspelt field name throws at once. Passed over silently, it would leave the field at its
  // default value with no sign why.
  EXPECT_THROW(fieldsNamed<ReviewHistory>({"nope"}), std::logic_error);
}

}  // namespace
}  // namespace sonavi
