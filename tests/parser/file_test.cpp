// Reading files: missing files and extensions, byte order marks, encodings,
// a very large file, and the `sonavi-tool subtitle parse` command.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include "parser_cases.h"
#include "support/temp_dir.h"

namespace sonavi::test {
namespace {

const QByteArray kBilingualSrt = QByteArrayLiteral("1\n00:00:01,500 --> 00:00:02,250\nHello\n\xe4\xbd\xa0\xe5\xa5\xbd\n");

class FileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "test_parser";
      static char* argv[] = {name, nullptr};
      static QCoreApplication app(argc, argv);
    }
  }

  SubtitleParseResult parse(const QString& path) { return QCoro::waitFor(SubtitleParser::parseFile(path)); }
  SubtitleParseResult parseBytes(const QString& name, const QByteArray& bytes) {
    writeAll(_dir.file(name), bytes);
    return parse(_dir.file(name));
  }

  TempDir _dir;
};

TEST_F(FileTest, MissingFileDirectoryAndExtension) {
  const QString missing = _dir.file(QStringLiteral("missing.srt"));
  expectError(parse(missing), QStringLiteral("文件不存在: ") + missing);

  ASSERT_TRUE(QDir(_dir.path()).mkdir(QStringLiteral("folder.srt")));
  const QString folder = _dir.file(QStringLiteral("folder.srt"));
  expectError(parse(folder), QStringLiteral("文件不存在: ") + folder);

  ASSERT_FALSE(_dir.path().contains(u'.'));  // the temporary folder's own name has no dot
  expectError(parseBytes(QStringLiteral("subtitles"), kBilingualSrt), QStringLiteral("无法识别的文件扩展名"));
  expectError(parseBytes(QStringLiteral("subtitles."), kBilingualSrt), QStringLiteral("无法识别的文件扩展名"));
}

TEST_F(FileTest, ExtensionComesFromTheWholePath) {
  ASSERT_TRUE(QDir(_dir.path()).mkdir(QStringLiteral("season.2")));
  expectError(parseBytes(QStringLiteral("season.2/episode"), kBilingualSrt), QStringLiteral("不支持的字幕格式: .2/episode"));
  expectEntries(parseBytes(QStringLiteral("Episode.SRT"), kBilingualSrt), {{1500, 2250, "Hello", "你好"}});
}

TEST_F(FileTest, EmptyFiles) {
  for (const QByteArray& bytes : {QByteArray(), QByteArrayLiteral("\xef\xbb\xbf"), QByteArrayLiteral("\xff\xfe"),
                                  QByteArrayLiteral("\xfe\xff"), QByteArrayLiteral("\xef\xbb\xbf \r\n")}) {
    SCOPED_TRACE(bytes.toHex().toStdString());
    expectError(parseBytes(QStringLiteral("empty.srt"), bytes), QStringLiteral("字幕文件内容为空"));
  }
}

// The same bilingual cue stored in every encoding a user's file may come in.
TEST_F(FileTest, Encodings) {
  const auto utf16 = [](const QString& text, bool bigEndian) {
    QByteArray bytes(bigEndian ? "\xfe\xff" : "\xff\xfe", 2);
    for (QChar c : text) {
      const char low = char(c.unicode() & 0xff), high = char(c.unicode() >> 8);
      bytes.append(bigEndian ? high : low).append(bigEndian ? low : high);
    }
    return bytes;
  };
  const QByteArray utf16le = utf16(QString::fromUtf8(kBilingualSrt), false);
  const QByteArray utf16be = utf16(QString::fromUtf8(kBilingualSrt), true);
  // 你好 in GB18030 (the same bytes as in GBK and GB2312).
  const QByteArray gb = QByteArrayLiteral("1\r\n00:00:01,500 --> 00:00:02,250\r\nHello\r\n\xc4\xe3\xba\xc3\r\n");
  // GB18030's own byte order mark, then four-byte sequences (U+00E5, and
  // U+1F600 beyond the first plane).
  const QByteArray gbWithMark = QByteArrayLiteral(
      "\x84\x31\x95\x33" "1\n00:00:01,500 --> 00:00:02,250\n\x81\x30\x8a\x32 \x94\x39\xfc\x36\n\xc4\xe3\xba\xc3\n");
  // A lone high surrogate before "x", then a torn last byte.
  const QByteArray utf16Damaged =
      utf16(QStringLiteral("00:00:01,000 --> 00:00:02,000\n"), false)+ QByteArray("\x00\xd8x\x00y", 5);
  const struct {
    const char* name;
    QByteArray bytes;
    std::vector<Cue> expected;
  } cases[] = {
      {"utf-8", kBilingualSrt, {{1500, 2250, "Hello", "你好"}}},
      {"utf-8 with byte order mark", "\xef\xbb\xbf" + kBilingualSrt, {{1500, 2250, "Hello", "你好"}}},
      {"utf-16 little endian", utf16le, {{1500, 2250, "Hello", "你好"}}},
      {"utf-16 big endian", utf16be, {{1500, 2250, "Hello", "你好"}}},
      {"gb18030", gb, {{1500, 2250, "Hello", "你好"}}},
      {"gb18030 with its mark and four-byte characters", gbWithMark, {{1500, 2250, "\xc3\xa5 \xf0\x9f\x98\x80", "你好"}}},
      // Neither UTF-8 nor GB18030: Windows-1252.
      {"latin-1", QByteArrayLiteral("1\n00:00:01,500 --> 00:00:02,250\nCaf\xe9\n"), {{1500, 2250, "Caf\xc3\xa9"}}},
      {"smart quotes that GB18030 refuses (0x94 before a space)",
       QByteArrayLiteral("1\n00:00:01,500 --> 00:00:02,250\n\x93" "Don\x92t\x94 go\n"),
       {{1500, 2250, "\xe2\x80\x9c" "Don\xe2\x80\x99t\xe2\x80\x9d go"}}},
      // A UTF-8 file with one broken byte keeps its Chinese.
      {"utf-8 with a broken byte",
       QByteArrayLiteral("1\n00:00:01,500 --> 00:00:02,250\nHello\xc3\n\xe4\xbd\xa0\n"),
       {{1500, 2250, "Hello\xef\xbf\xbd", "你"}}},
      // A torn last byte and an unpaired surrogate in UTF-16.
      {"utf-16 damaged", utf16Damaged, {{1000, 2000, "\xef\xbf\xbdx\xef\xbf\xbd"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectEntries(parseBytes(QStringLiteral("cue.srt"), c.bytes), c.expected);
  }
}

// Bytes that are not UTF-8 but decode as GB18030: Chinese stays GB18030, a
// Western file in Windows-1252 is not turned into made-up Chinese.
TEST_F(FileTest, Gb18030OrWindows1252) {
  const QByteArray timing = QByteArrayLiteral("1\n00:00:01,500 --> 00:00:02,250\n");
  const struct {
    const char* name;
    QByteArray text;
    std::vector<Cue> expected;
  } cases[] = {
      {"apostrophe 0x92 before ASCII", "It\x92s fine\n", {{1500, 2250, "It\xe2\x80\x99s fine"}}},
      {"curly quotes and a dash", "\x93Yes\x94was \x96right\n",
       {{1500, 2250, "\xe2\x80\x9cYes\xe2\x80\x9dwas \xe2\x80\x93right"}}},
      {"trademark", "Brand\x99s\n", {{1500, 2250, "Brand\xe2\x84\xa2s"}}},
      {"chinese line", "Hello\n\xc4\xe3\xba\xc3\xa3\xac\xca\xc0\xbd\xe7\n", {{1500, 2250, "Hello", "你好，世界"}}},
      // One rarer GBK character (lead below 0xA1) among common ones is still Chinese.
      {"chinese with a rare character", "Hi\n\xc4\xe3\xba\xc3\xca\xc0\x81\x40\n", {{1500, 2250, "Hi", "你好世\xe4\xb8\x82"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectEntries(parseBytes(QStringLiteral("cue.srt"), timing + c.text), c.expected);
  }
}

// A line holding only Unicode white space separates cues like an empty one.
TEST_F(FileTest, BlankLinesOfUnicodeWhiteSpaceSeparateCues) {
  for (const char* blank : {"\xe3\x80\x80", "\xc2\xa0", " \xe3\x80\x80\t", "\xe2\x80\x83"}) {
    SCOPED_TRACE(blank);
    const QByteArray bytes = QByteArray("1\n00:00:01,000 --> 00:00:02,000\nOne\n") + blank +
                             "\n2\n00:00:03,000 --> 00:00:04,000\nTwo\n";
    expectEntries(parseBytes(QStringLiteral("cue.srt"), bytes), {{1000, 2000, "One"}, {3000, 4000, "Two"}});
  }
}

// The encoding is told from the whole file, not from its first kilobytes.
TEST_F(FileTest, EncodingOfLongFiles) {
  const QByteArray timing = QByteArrayLiteral("1\n00:00:01,500 --> 00:00:02,250\n");
  const QByteArray padding(4095 - timing.size(), 'a');  // the next character straddles byte 4096
  expectEntries(parseBytes(QStringLiteral("a.srt"), timing + padding + "\xe4\xbd\xa0\xe5\xa5\xbd\n"),
                {{1500, 2250, (padding.toStdString() + "\xe4\xbd\xa0\xe5\xa5\xbd").c_str()}});
  const QByteArray english(8000, 'a');
  expectEntries(parseBytes(QStringLiteral("b.srt"), timing + english + "\n\xc4\xe3\xba\xc3\n"),
                {{1500, 2250, english.constData(), "你好"}});
}

TEST_F(FileTest, VttWithByteOrderMarkFindsItsHeader) {
  expectEntries(parseBytes(QStringLiteral("a.vtt"), QByteArrayLiteral("\xef\xbb\xbfWEBVTT\n\n00:00:01.000 --> 00:00:02.000\nA\n")),
                {{1000, 2000, "A"}});
}

// A hundred megabytes in one file: every cue read, nothing cut.
TEST_F(FileTest, HundredMegabyteFile) {
  const QByteArray text(1000, 'w');
  QByteArray bytes;
  bytes.reserve(101 * 1024 * 1024);
  int cues = 0;
  while (bytes.size() < 100 * 1024 * 1024) {
    const int s = cues;
    bytes += QStringLiteral("%1\n%2:%3:%4,000 --> %2:%3:%4,500\n")
                 .arg(cues + 1)
                 .arg(s / 3600, 2, 10, QChar(u'0'))
                 .arg(s / 60 % 60, 2, 10, QChar(u'0'))
                 .arg(s % 60, 2, 10, QChar(u'0'))
                 .toLatin1();
    bytes += text + "\n\xe4\xbd\xa0\xe5\xa5\xbd\n\n";
    ++cues;
  }
  const auto result = parseBytes(QStringLiteral("big.srt"), bytes);
  ASSERT_FALSE(result.error.has_value());
  ASSERT_EQ(result.entries.size(), cues);
  const SubtitleEntry& last = result.entries.last();
  EXPECT_EQ(last.startTime, (cues - 1) * 1000.0);
  EXPECT_EQ(last.text.size(), 1000);
  EXPECT_EQ(last.translation, QStringLiteral("你好"));
}

// sonavi-tool subtitle parse FILE prints the result as one JSON line.
TEST_F(FileTest, ToolPrintsEntriesOrError) {
  writeAll(_dir.file(QStringLiteral("a.srt")), kBilingualSrt + "\n2\n00:00:03,000 --> 00:00:04,000\nSay \"hi\"\n");
  writeAll(_dir.file(QStringLiteral("b.lrc")), QByteArrayLiteral("[ar:x]\n"));
  const struct {
    QString file;
    int exitCode;
    const char* out;
  } cases[] = {
      {_dir.file(QStringLiteral("a.srt")), 0,
       "{\"entries\": [{\"startTime\": 1500.0, \"endTime\": 2250.0, \"text\": \"Hello\", \"translation\": \"你好\"}, "
       "{\"startTime\": 3000.0, \"endTime\": 4000.0, \"text\": \"Say \\\"hi\\\"\", \"translation\": null}], "
       "\"error\": null}\n"},
      {_dir.file(QStringLiteral("b.lrc")), 1,
       "{\"entries\": [], \"error\": \"LRC 文件中没有有效的时间标签或文本\"}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    QProcess tool;
    tool.start(QStringLiteral(SONAVI_TOOL_PATH), {QStringLiteral("subtitle"), QStringLiteral("parse"), c.file});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), c.exitCode);
    EXPECT_EQ(tool.readAllStandardOutput().toStdString(), c.out);
  }
  QProcess usage;
  usage.start(QStringLiteral(SONAVI_TOOL_PATH), {QStringLiteral("subtitle"), QStringLiteral("parse")});
  ASSERT_TRUE(usage.waitForFinished(60000));
  EXPECT_EQ(usage.exitCode(), 2);
}

}  // namespace
}  // namespace sonavi::test
