// Error texts, the single steps (timestamps, dialogue split, tags, bilingual
// split, extension), the text form, and inputs that must not crash or hang.
#include <gtest/gtest.h>

#include <QRandomGenerator>

#include "parser_cases.h"

namespace sonavi::test {
namespace {

// The counterpart of ParseCase for inputs that must fail. It needs no list of entries, since
// expectError demands that there are none.
struct ErrorCase {
  const char* name;
  const char* extension;
  const char* content;
  const char* error;
};

TEST(ParseContentErrors, EachTextOnce) {
  // Each row isolates one cause. The txt row holds a valid SRT cue, so the extension alone is to
  // blame. In "vtt header never ends" no blank line closes the header, so the timing line counts
  // as part of it and the body is empty, which gives a different text from a body without a valid
  // cue.
  const ErrorCase cases[] = {
      {"unsupported", "txt", "00:00:01,000 --> 00:00:02,000\nA", "不支持的字幕格式: .txt"},
      {"srt without cues", "srt", "just some text\n\nmore text", "未能从 SRT 文件中解析到有效字幕条目"},
      {"vtt without header", "vtt", "00:00:01.000 --> 00:00:02.000\nA", "无效的 VTT 文件: 缺少 WEBVTT 头部"},
      {"vtt header only", "vtt", "WEBVTT\n", "VTT 文件内容为空"},
      {"vtt header never ends", "vtt", "WEBVTT\nKind: captions\n00:00:01.000 --> 00:00:02.000", "VTT 文件内容为空"},
      {"vtt blank body", "vtt", "WEBVTT\n\n  \n\t\n", "VTT 文件内容为空"},
      {"vtt without valid cue", "vtt", "WEBVTT\n\nNOTE only a note\n", "未能从 VTT 文件中解析到有效字幕条目"},
      {"ass without format line", "ass", "[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,,,0,0,0,,Hi\n",
       "未能从 SSA/ASS 文件中解析到有效字幕条目"},
      {"ass without text field", "ass", "[Events]\nFormat: Layer, Start, End\nDialogue: 0,0:00:01.00,0:00:02.00\n",
       "未能从 SSA/ASS 文件中解析到有效字幕条目"},
      {"sub with only a frame rate", "sub", "{1}{1}25\n", "未能从 SUB 文件中解析到有效字幕条目"},
      {"lrc with only metadata", "lrc", "[ar:Someone]\n[ti:Title]\n", "LRC 文件中没有有效的时间标签或文本"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectError(SubtitleParser::parseContent(QString::fromUtf8(c.content), QString::fromUtf8(c.extension)),
                QString::fromUtf8(c.error));
  }
}

// The check for blank content comes before the one for the extension: even txt gets the empty-file
// text here, not the unsupported-format one.
TEST(ParseContentErrors, EmptyOrWhiteSpaceContentForEveryExtension) {
  for (const char* ext : {"srt", "vtt", "ssa", "ass", "sub", "lrc", "txt"}) {
    for (const char* content : {"", " \r\n\t \n", "\xe3\x80\x80"}) {  // the last is an ideographic space
      SCOPED_TRACE(std::string(ext) + " / " + content);
      expectError(SubtitleParser::parseContent(QString::fromUtf8(content), QString::fromLatin1(ext)),
                  QStringLiteral("字幕文件内容为空"));
    }
  }
}

TEST(ParseContentErrors, GarbageGivesEachFormatsEmptyText) {
  QByteArray garbage;
  QRandomGenerator random(42);
  for (int i = 0; i < 4096; ++i) garbage.append(char(random.bounded(256)));
  // Latin-1 maps each byte to one character, so no byte is lost in decoding. The final x
  // guarantees that the content is not blank, which would give another error.
  const QString content = QString::fromLatin1(garbage) + QStringLiteral("x");
  const std::pair<const char*, const char*> cases[] = {
      {"srt", "未能从 SRT 文件中解析到有效字幕条目"},  {"vtt", "无效的 VTT 文件: 缺少 WEBVTT 头部"},
      {"ssa", "未能从 SSA/ASS 文件中解析到有效字幕条目"}, {"ass", "未能从 SSA/ASS 文件中解析到有效字幕条目"},
      {"sub", "未能从 SUB 文件中解析到有效字幕条目"},    {"lrc", "LRC 文件中没有有效的时间标签或文本"},
  };
  for (const auto& [ext, error] : cases) {
    SCOPED_TRACE(ext);
    expectError(SubtitleParser::parseContent(content, QString::fromLatin1(ext)), QString::fromUtf8(error));
  }
}

// The result is in milliseconds, with -1 for a malformed stamp. " 01:02:03.456 " is trimmed and
// gives 3600000 + 120000 + 3456 = 3723456. The fraction must be present, but one that is not a
// number counts as zero, so "00:00:01,xx" is 1000.
TEST(Timestamps, SrtTimestamp) {
  const std::pair<const char*, double> cases[] = {
      {"00:00:01,5", 1500},     {"00:00:01,05", 1050}, {"00:00:01,005", 1005},   {" 01:02:03.456 ", 3723456},
      {"00:60:00,000", -1},     {"00:00:60,000", -1},  {"00:00:01", -1},         {"00:00:01,000,1", -1},
      {"aa:00:01,000", -1},     {"00:00:01,xx", 1000}, {"99:59:59,999", 359999999},
  };
  for (const auto& [text, ms] : cases) EXPECT_EQ(SubtitleParser::_parseSrtTimestamp(QString::fromLatin1(text)), ms) << text;
}

// Stricter than SRT: the hours are required and the fraction must be exactly two digits, counted
// in hundredths, so ".04" is 40 ms. Hours may have more than two digits, but a number too large to
// convert gives -1 instead of a wrapped value.
TEST(Timestamps, SsaTimestamp) {
  const std::pair<const char*, double> cases[] = {
      {"0:00:01.50", 1500}, {"10:00:00.00", 36000000}, {" 1:02:03.04 ", 3723040}, {"0:60:00.00", -1},
      {"0:00:60.00", -1},   {"0:00:01.5", -1},         {"00:01.50", -1},          {"99999999999999999999:00:00.00", -1},
  };
  for (const auto& [text, ms] : cases) EXPECT_EQ(SubtitleParser::_parseSsaTimestamp(QString::fromLatin1(text)), ms) << text;
}

// Minutes and seconds only, with an optional fraction: "01:02.5" is 60000 + 2000 + 500 = 62500. As
// in SRT, a fraction that is not a number counts as zero, while bad seconds give -1.
TEST(Timestamps, LrcTimestamp) {
  const std::pair<const char*, double> cases[] = {
      {"00:01.00", 1000}, {"01:02.5", 62500}, {"00:01.05", 1050}, {"00:01.123", 1123}, {"00:01", 1000},
      {"00:60", -1},      {"1:2:3", -1},      {"aa:01", -1},      {"00:xx", -1},       {"00:01.xx", 1000},
  };
  for (const auto& [text, ms] : cases) EXPECT_EQ(SubtitleParser::_parseLrcTimestamp(QString::fromLatin1(text)), ms) << text;
}

TEST(Steps, SplitSsaDialogue) {
  struct Case {
    const char* s;
    int n;
    QStringList pieces;
  };
  // n is the largest number of pieces, so n = 3 splits at the first two commas. Once n is reached
  // the rest is kept as it stands: "a, b " gives " b " for n = 2 but a trimmed "b" for n = 3,
  // where the commas run out first.
  const Case cases[] = {
      {"a, b ,c, d", 3, {"a", "b", "c, d"}},  // the last piece keeps its commas and spaces
      {"a,b", 4, {"a", "b"}},                  // too few commas
      {"a, b ", 3, {"a", "b"}},                // the last piece found is trimmed
      {" x, ", 1, {" x, "}},
      {"a, b ", 2, {"a", " b "}},
  };
  for (const auto& c : cases) EXPECT_EQ(SubtitleParser::_splitSsaDialogue(QString::fromLatin1(c.s), c.n), c.pieces) << c.s;
}

TEST(Steps, StripVttTags) {
  // A tag runs from a "<" to the next ">", so "<<b>x" loses "<<b>" as one tag. In "a>b<c" nothing
  // closes the "<", and the text stays whole. The result is trimmed at both ends.
  const std::pair<const char*, const char*> cases[] = {
      {"<b>Hi</b>", "Hi"}, {" <i> x </i> ", "x"}, {"a < b", "a < b"}, {"<<b>x", "x"}, {"a>b<c", "a>b<c"}, {"<c.yellow></c>", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(SubtitleParser::_stripVttTags(QString::fromLatin1(in)).toStdString(), out) << in;
}

TEST(Steps, DetectBilingual) {
  struct Case {
    const char* text;
    const char* english;
    const char* chinese;  // nullptr: absent
  };
  // A split needs one line with an ideograph and another without. Otherwise the first value is the
  // whole text, whatever its language, and the second is absent.
  const Case cases[] = {
      {"Hello", "Hello", nullptr},
      {"你好", "你好", nullptr},
      {"Hello 你好", "Hello 你好", nullptr},  // one line only
      {"Hello\n你好", "Hello", "你好"},
      {"你好\n世界", "你好\n世界", nullptr},
      {"Hello\n㐀", "Hello\n㐀", nullptr},  // U+3400 lies outside the Unified Ideographs block
      {"Hello\n\xe9\xbe\xa5 x", "Hello", "\xe9\xbe\xa5 x"},  // U+9FA5 inside it
      // The block's edges: U+4E00 and U+9FFF are in, U+4DFF and U+A000 out.
      {"Hello\n\xe4\xb8\x80", "Hello", "\xe4\xb8\x80"},
      {"Hello\n\xe9\xbf\xbf", "Hello", "\xe9\xbf\xbf"},
      {"Hello\n\xe4\xb7\xbf", "Hello\n\xe4\xb7\xbf", nullptr},
      {"Hello\n\xea\x80\x80", "Hello\n\xea\x80\x80", nullptr},
  };
  for (const auto& c : cases) {
    const auto [english, chinese] = SubtitleParser::_detectBilingual(QString::fromUtf8(c.text));
    EXPECT_EQ(english.toStdString(), c.english) << c.text;
    EXPECT_EQ(chinese.has_value(), c.chinese != nullptr) << c.text;
    // The EXPECT above does not stop the test, so both sides are checked before either is
    // dereferenced.
    if (chinese && c.chinese) {
      EXPECT_EQ(chinese->toStdString(), c.chinese);
    }
  }
}

TEST(Steps, ExtractExtension) {
  // The cut is at the last dot of the whole path, not of the file name, so a dotted folder gives
  // "v2/subtitles". The result is lowercased. nullptr stands for no extension, which covers a path
  // without a dot and one that ends in a dot.
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b/Movie.SRT", "srt"}, {"/a/b.c/movie.en.vtt", "vtt"}, {"noext", nullptr}, {"/a/file.", nullptr},
      {"/a/dir.v2/subtitles", "v2/subtitles"}, {".lrc", "lrc"},
  };
  for (const auto& [path, ext] : cases) {
    const auto got = SubtitleParser::_extractExtension(QString::fromLatin1(path));
    EXPECT_EQ(got.has_value(), ext != nullptr) << path;
    if (got && ext) {
      EXPECT_EQ(got->toStdString(), ext);
    }
  }
}

TEST(SubtitleEntryText, TimesPrintAsReals) {
  // The extra parentheses keep the macro from splitting its arguments at the commas inside the
  // braces. A whole number of milliseconds still prints its ".0".
  EXPECT_EQ((SubtitleEntry{1500, 2250, QStringLiteral("Hello"), std::nullopt}.toString()),
            QStringLiteral("SubtitleEntry(1500.0-2250.0: Hello)"));
  EXPECT_EQ((SubtitleEntry{62.5, 188, QStringLiteral("Hello"), QStringLiteral("你好")}.toString()),
            QStringLiteral("SubtitleEntry(62.5-188.0: Hello / 你好)"));
}

// Long lines and runs of one special character must stay linear in time.
TEST(BadInput, MillionCharacterLines) {
  const qsizetype n = 1'000'000;
  const QString longText(n, u'a');
  struct Case {
    const char* ext;
    QString content;
    qsizetype textSize;  // of the one entry, or -1 for no entry
  };
  // A scan that restarts at each "<" and runs to the end would take about n * n / 2, or 5 * 10^11,
  // steps and hardly finish. Unclosed runs stay as text of size n, but one ">" at the end closes a
  // tag begun at the first "<", leaving just "x". After "0:00:02.00," the third field takes the
  // rest, so all n commas are text. The 100,000 equal time tags give one entry, not one each.
  const Case cases[] = {
      {"srt", QStringLiteral("00:00:01,000 --> 00:00:02,000\n") + longText, n},
      {"srt", QString(n, u'\n') + QStringLiteral("00:00:01,000 --> 00:00:02,000\nA"), 1},
      {"srt", QStringLiteral("00:00:01,000 --> 00:00:02,000\nA\n") + QString(n, u' ') + QStringLiteral("x"), -2},
      {"vtt", QStringLiteral("WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n") + QString(n, u'<'), n},
      {"vtt", QStringLiteral("WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n") + QString(n, u'<') + QStringLiteral(">x"), 1},
      {"ass", QStringLiteral("[Events]\nFormat: Start, End, Text\nDialogue: 0:00:01.00,0:00:02.00,") + QString(n, u'{'), n},
      {"ass", QStringLiteral("[Events]\nFormat: Start, End, Text\nDialogue: 0:00:01.00,0:00:02.00,") + QString(n, u','),
       n},
      {"ass", QStringLiteral("[Events]\nFormat: ") + QString(n, u',') + QStringLiteral("\nDialogue: ") + QString(n, u','),
       -1},
      {"sub", QStringLiteral("{0}{25}") + QString(n, u'|') + QStringLiteral("x"), 1},
      {"lrc", QStringLiteral("[00:01.00]") + QString(n, u'['), n},
      {"lrc", QStringLiteral("[00:01.00]").repeated(100'000) + QStringLiteral("x"), 1},
      {"lrc", QStringLiteral("[offset:") + QString(n, u'1'), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ext) + " of " + std::to_string(c.content.size()) + " characters");
    const auto result = SubtitleParser::parseContent(c.content, QString::fromLatin1(c.ext));
    if (c.textSize == -1) {
      EXPECT_TRUE(result.error.has_value());
    } else if (c.textSize == -2) {
      // -2 asks just that parsing succeeds; neither the entry count nor the text size is compared.
      ASSERT_FALSE(result.error.has_value());
    } else {
      ASSERT_FALSE(result.error.has_value()) << result.error->toStdString();
      // Must stop the test on failure, because the next line reads entry 0.
      ASSERT_EQ(result.entries.size(), 1);
      EXPECT_EQ(result.entries[0].text.size(), c.textSize);
    }
  }
}

TEST(BadInput, ManyLrcLinesSharingOneTime) {
  QString content;
  // The lines share one start, so they join into a single entry in file order, which a sort must
  // not disturb. With no later start to end at, it lasts the default 3000 ms, from 1000 to 4000.
  for (int i = 0; i < 100'000; ++i) content += QStringLiteral("[00:01.00]line %1\n").arg(i);
  const auto result = SubtitleParser::parseContent(content, QStringLiteral("lrc"));
  ASSERT_EQ(result.entries.size(), 1);
  EXPECT_TRUE(result.entries[0].text.startsWith(QStringLiteral("line 0\nline 1\n")));
  EXPECT_EQ(result.entries[0].endTime, 4000);
}

TEST(BadInput, ExtremeFrameRates) {
  // A tiny rate would put cues at infinity; a huge one squeezes them to zero.
  expectEntries(SubtitleParser::parseContent(QStringLiteral("{1}{1}1e-307\n{0}{1}A\n{2}{3}B\n{1}{1}25\n{25}{50}C"),
                                             QStringLiteral("sub")),
                {{1000, 2000, "C"}});
  // Frame 5 at this rate is 5e-297 ms, which rounds to 0. Start and end are then equal, so the cue
  // is dropped and the file has no entry left. In the case above, frame 1 gives 1e310, beyond the
  // range of a double, and the later rate of 25 makes C valid again.
  expectError(SubtitleParser::parseContent(QStringLiteral("{1}{1}1e300\n{0}{5}A\n"), QStringLiteral("sub")),
              QStringLiteral("未能从 SUB 文件中解析到有效字幕条目"));
}

}  // namespace
}  // namespace sonavi::test
