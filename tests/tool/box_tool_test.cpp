// sonavi-tool box dump / box check on boxes the application wrote.
#include <gtest/gtest.h>

#include <QFileInfo>

#include <nlohmann/json.hpp>

#include "store/binary_writer.h"
#include "store/frame_codec.h"
#include "support/fixed_clock.h"
#include "support/store_fixture.h"
#include "tool_run.h"

namespace sonavi {
namespace {

using Json = nlohmann::ordered_json;

using test::runTool;
using test::ToolRun;

// Writes boxes through the application's own storage code, then runs sonavi-tool as a separate
// process on the files and checks its exit code and output. Each test closes _hive before the tool
// or a byte-level edit touches a file. Dump output is parsed as one JSON document per line, in an
// ordered JSON type so that the order of members can be asserted too. The damage tests alter raw
// bytes and look for a phrase in the report, with the offset worked out from the file's size.
std::vector<Json> lines(const std::string& out) {
  std::vector<Json> result;
  for (const std::string& line : test::outputLines(out)) result.push_back(Json::parse(line));
  return result;
}

class BoxToolTest : public test::StoreTest {
 protected:
  QString boxFile(const char* name) { return _dir.file(QString::fromLatin1(name) + ".box"); }
};

TEST_F(BoxToolTest, DumpShowsRecordsByFieldNameInKeyOrder) {
  test::FixedClock clock(DateTime::utc(2024, 5, 6, 7, 8, 9, 123));
  // Stored as b, then a, so finding a first in the dump shows key order and not the order of
  // writing.
  for (const char* id : {"b", "a"}) {
    auto f = std::make_shared<AudioFile>();
    f->id = id;
    f->folderId = "f1";
    f->filePath = "";
    f->fileName = "第一课.mp3";
    f->duration = 61;
    f->createdAt = clock.now();
    f->storageType = StorageType::pending;
    f->sortOrder = 2;
    storage().addAudioFile(f);
  }
  auto w = std::make_shared<Word>();
  w->word = "run";
  w->nextReview = AppDateUtils::neverDue();
  w->groupId = "default";
  storage().addWord(w);
  _hive->closeAll();

  const ToolRun files = runTool({"box", "dump", boxFile("audio_files")});
  ASSERT_EQ(files.exitCode, 0) << files.err;
  const auto entries = lines(files.out);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]["key"], "a");
  const Json& v = entries[0]["value"];
  EXPECT_EQ(v.begin().key(), "$type");
  EXPECT_EQ(v["$type"], "AudioFile");
  std::vector<std::string> keys;
  for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(it.key());
  // Comparing whole vectors fixes the order as well as the set of names: a missing, extra or moved
  // field fails. objectKey was not set above, yet it is listed and dumped as null.
  EXPECT_EQ(keys, (std::vector<std::string>{"$type", "id", "folderId", "filePath", "fileName", "duration", "createdAt",
                                            "isProcessed", "storageType", "updatedAt", "isDeleted", "objectKey",
                                            "sortOrder"}));
  EXPECT_EQ(v["fileName"], "第一课.mp3");
  EXPECT_EQ(v["duration"], 61);
  EXPECT_EQ(v["createdAt"], "2024-05-06T07:08:09.123Z");
  EXPECT_EQ(v["storageType"], "pending");
  EXPECT_TRUE(v["objectKey"].is_null());

  const ToolRun words = runTool({"box", "dump", boxFile("words")});
  const auto word = lines(words.out).at(0)["value"];
  EXPECT_EQ(word["nextReview"], "9999-12-31T00:00:00.000") << "a local time has no Z";
}

TEST_F(BoxToolTest, DumpOfPlainValues) {
  box("balance_cache").put("balance", Value(std::int64_t{120}));
  // A plain map inside a list is dumped without the $type member that a stored object carries.
  ValueMap tx;
  tx.emplace_back(Value("amount"), Value(std::int64_t{-5}));
  box("balance_cache").put("transactions", Value(ValueList{Value(tx)}));
  _hive->closeAll();
  const auto entries = lines(runTool({"box", "dump", boxFile("balance_cache")}).out);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].dump(), R"({"key":"balance","value":120})");
  EXPECT_EQ(entries[1].dump(), R"({"key":"transactions","value":[{"amount":-5}]})");
}

TEST_F(BoxToolTest, CheckReportsTailAndCountsWithoutChangingTheFile) {
  // Three puts on one key leave three frames in the file. Only the last one is live, so the report
  // below counts 1 live key and 3 - 1 = 2 superseded.
  for (int i = 0; i < 3; ++i) box("words").put("k", Value(std::int64_t{i}));
  _hive->closeAll();
  QByteArray bytes = test::readAll(boxFile("words"));
  bytes.append("torn!");
  test::writeAll(boxFile("words"), bytes);
  const ToolRun r = runTool({"box", "check", boxFile("words")});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("opens: yes"), std::string::npos);
  EXPECT_NE(r.out.find("recovery would cut: 5 bytes"), std::string::npos);
  // The torn frame begins where the intact file ended, which is the new size less the five
  // appended bytes.
  EXPECT_NE(r.out.find("damage: torn final frame at offset " + std::to_string(bytes.size() - 5)), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("original kept in a side file before the cut: no"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("live keys: 1"), std::string::npos);
  EXPECT_NE(r.out.find("superseded: 2"), std::string::npos);
  // The expected bytes include the torn tail, so this fails if the tool carries out the cut it
  // describes.
  EXPECT_EQ(test::readAll(boxFile("words")), bytes);
}

TEST_F(BoxToolTest, CheckNamesWhyAndWhereADamagedBoxStops) {
  box("words").put("a", Value("one"));
  // The size after the first put is the offset at which the second frame will start, so it has to
  // be read before "b" is written.
  const qint64 firstEnd = QFileInfo(boxFile("words")).size();
  box("words").put("b", Value("two"));
  _hive->closeAll();
  QByteArray bytes = test::readAll(boxFile("words"));
  // Flipping one bit always changes the byte, whatever its value. Offset 8 lies beyond the frame's
  // four-byte length, so the frame keeps its extent and fails on its checksum instead of looking
  // torn.
  bytes[firstEnd + 8] = static_cast<char>(bytes[firstEnd + 8] ^ 0x04);
  test::writeAll(boxFile("words"), bytes);
  const ToolRun r = runTool({"box", "check", boxFile("words")});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("damage: checksum mismatch at offset " + std::to_string(firstEnd)), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("original kept in a side file before the cut: yes"), std::string::npos) << r.out;
  // Only "a" counts as live, because the frame of "b" is the damaged one.
  EXPECT_NE(r.out.find("live keys: 1"), std::string::npos) << r.out;
  const ToolRun dump = runTool({"box", "dump", boxFile("words")});
  EXPECT_NE(dump.err.find("checksum mismatch at offset " + std::to_string(firstEnd)), std::string::npos) << dump.err;
  EXPECT_EQ(test::readAll(boxFile("words")), bytes) << "the tool changes nothing";
}

TEST_F(BoxToolTest, CheckAndDumpOfAnUnreadableBox) {
  _hive->closeAll();
  // A whole frame (valid checksum) holding a Folder without its required fields.
  const QByteArray frame = QByteArray::fromHex("000000000101662001000400000000");
  BinaryWriter w(nullptr);
  w.writeBytes(frame.constData(), frame.size());
  // The length counts the whole frame including the four checksum bytes still to come: 15 + 4 =
  // 19. It must be patched in before the next line, whose checksum covers these first bytes as
  // well.
  w.patchUint32(0, static_cast<std::uint32_t>(frame.size() + 4));
  w.writeUint32(crc32Of(w.data(), static_cast<std::size_t>(frame.size())));
  test::writeAll(boxFile("folders"), w.take());
  const ToolRun check = runTool({"box", "check", boxFile("folders")});
  // A box that cannot be opened gives 1, whereas the damaged boxes above still open and give 0. A
  // command line without a subcommand gives 2, as the last check shows.
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_NE(check.out.find("opens: no"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("damage: undecodable content at offset 0"), std::string::npos) << check.out;
  const ToolRun missing = runTool({"box", "dump", _dir.file("nope.box")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("cannot open"), std::string::npos);
  EXPECT_EQ(runTool({"box"}).exitCode, 2);
}

}  // namespace
}  // namespace sonavi
