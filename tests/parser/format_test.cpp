// Each format's cues, timings, text rules and bilingual split, as tables of files.
#include <gtest/gtest.h>

#include "parser_cases.h"

namespace sonavi::test {
namespace {

class FormatTest : public ::testing::TestWithParam<ParseCase> {};

// A row's expected entries are start and end in milliseconds, the main text and, for a bilingual
// cue, a second text. Where a cue has lines in both languages the Chinese ones go second; a cue in
// Chinese alone has them as its main text.
TEST_P(FormatTest, GivesTheExpectedEntries) {
  const ParseCase& c = GetParam();
  // Both strings are decoded as UTF-8 because the tables hold Chinese text in plain char literals;
  // read as Latin-1 they would contain no ideograph for the bilingual split to find.
  expectEntries(SubtitleParser::parseContent(QString::fromUtf8(c.content), QString::fromUtf8(c.extension)), c.expected);
}

// A fraction is read as decimal digits, so ",5" is 500 ms and ",05" is 50 ms. A cue needs text and
// an end after its start, or it is dropped without disturbing its neighbours. Only a number
// directly before a timing line is taken as the cue's number: in "No number", "3", blank, "4", the
// 4 goes and the 3 stays as text. The long times use a double factor because 1234 * 3600000 is
// 4442400000, too large for a 32-bit int.
const ParseCase kSrtCases[] = {
    {"SrtCueWithShortFraction", "srt", "1\n00:00:01,5 --> 00:00:02,250\nHello\n", {{1500, 2250, "Hello"}}},
    {"SrtBilingualChineseOnlyAndTwoEnglishLines", "srt",
     "1\n00:00:01,000 --> 00:00:02,000\nHello\n你好\n\n"
     "2\n00:00:03,000 --> 00:00:04,000\n你好\n\n"
     "3\n00:00:05,000 --> 00:00:06,000\nHello\nWorld\n",
     {{1000, 2000, "Hello", "你好"}, {3000, 4000, "你好"}, {5000, 6000, "Hello\nWorld"}}},
    {"SrtLinesGroupByLanguageKeepingTheirOrder", "srt",
     "1\n00:00:01,000 --> 00:00:02,000\n你好\nHello\n世界\nWorld\n\n"
     "2\n00:00:03,000 --> 00:00:04,000\n你好\n世界\n\n"
     // Chinese punctuation alone is no ideograph.
     "3\n00:00:05,000 --> 00:00:06,000\nHello\n。\n",
     {{1000, 2000, "Hello\nWorld", "你好\n世界"}, {3000, 4000, "你好\n世界"}, {5000, 6000, "Hello\n。"}}},
    {"SrtSkipsBadTimingsAndKeepsFileOrder", "srt",
     "1\n00:00:05,000 --> 00:00:06,000\nFirst\n\n"
     "2\n00:00:02,000 --> 00:00:02,000\nSame time\n\n"
     "3\n00:60:00,000 --> 00:61:00,000\nMinutes of sixty\n\n"
     "4\n00:00:60,000 --> 00:00:61,000\nSeconds of sixty\n\n"
     "5\n00:00:04,000 --> 00:00:03,000\nBackwards\n\n"
     "6\n99:99:99,999 --> 99:99:99,999\nAbsurd\n\n"
     "7\n00:00:01,000 --> 00:00:02,000\nEarlier cue later in the file\n\n"
     "8\n00:00:07,000 --> 00:00:08,000\n\n\n"
     "no timing\njust text\n",
     {{5000, 6000, "First"}, {1000, 2000, "Earlier cue later in the file"}}},
    // Cues without blank lines between them: each timing line starts a cue
    // (its number line before it goes with it), so no cue takes the text of
    // the whole file.
    {"SrtCuesWithoutBlankLinesEachStartAtTheirTiming", "srt",
     "1\n00:00:01,000 --> 00:00:02,000\nHello\n2\n00:00:03,000 --> 00:00:04,000\nWorld\nagain\n"
     "00:00:05,000 --> 00:00:06,000\nNo number\n3\n\n4\n00:00:07,000 --> 00:00:08,000\nLast\n",
     {{1000, 2000, "Hello"}, {3000, 4000, "World\nagain"}, {5000, 6000, "No number\n3"}, {7000, 8000, "Last"}}},
    {"SrtLineEndingsOfEveryKind", "srt",
     "1\r\n00:00:01,000 --> 00:00:02,000\r\nWindows\r\n\r\n"
     "2\r00:00:03,000 --> 00:00:04,000\rOld Mac\r\r"
     "3\n00:00:05,000 --> 00:00:06,000\nUnix\n",
     {{1000, 2000, "Windows"}, {3000, 4000, "Old Mac"}, {5000, 6000, "Unix"}}},
    {"SrtSeparatorsFractionsAndHours", "srt",
     "00:00:01.000 --> 00:00:02.5\nDot\n \t \n"
     "00:00:03,05 --> 00:00:04,123\nFraction\n\n\n\n"
     "1:00:00,000 --> 99:59:59,999\nHours\n",
     {{1000, 2500, "Dot"}, {3050, 4123, "Fraction"}, {3600000, 359999999, "Hours"}}},
    // A recording of more than 99 hours keeps its later cues, at their times.
    {"SrtHoursOfAnyLength", "srt",
     "1\n99:59:59,000 --> 100:00:01,000\nAcross the hundredth hour\n\n"
     "2\n100:00:02,000 --> 100:00:03,500\nHour one hundred\n\n"
     "3\n1234:05:06,789 --> 1234:05:07,000\nFour digits\n\n"
     "4\n2000000:00:00,000 --> 2000000:00:01,000\nTwo million hours\n",
     {{359999000, 360001000, "Across the hundredth hour"},
      {360002000, 360003500, "Hour one hundred"},
      {1234.0 * 3600000 + 5 * 60000 + 6789, 1234.0 * 3600000 + 5 * 60000 + 7000, "Four digits"},
      {2000000.0 * 3600000, 2000000.0 * 3600000 + 1000, "Two million hours"}}},
    {"SrtTimingLineAnywhereAndMarkupKept", "srt",
     "7\nignored line\nx 00:00:01,000-->00:00:02,000 X1:100\n  <i>Hi</i>  \n{\\an8}Bye\n",
     {{1000, 2000, "<i>Hi</i>\n{\\an8}Bye"}}},
};
// The lambda makes the row's name the test's, as in
// Srt/FormatTest.GivesTheExpectedEntries/SrtHoursOfAnyLength. GoogleTest needs these names to be
// unique within the table and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Srt, FormatTest, ::testing::ValuesIn(kSrtCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Tags are removed before the text is trimmed, so "<b> Hi </b> there" becomes "Hi  there" with
// both inner spaces. The "<" in "a < b" is never closed and stays, and "&amp;" is not decoded. A
// cue holding nothing but tags gives no entry, nor does a timing without hours. Lines before the
// WEBVTT header are passed over.
const ParseCase kVttCases[] = {
    {"VttTitleAfterHeaderAndBoldTags", "vtt", "WEBVTT - My title\n\n00:00:01.000 --> 00:00:02.000\n<b>Hi</b>\n",
     {{1000, 2000, "Hi"}}},
    {"VttNotesStylesIdsSettingsAndShortTimings", "vtt",
     "WEBVTT\nKind: captions\nLanguage: en\n\n"
     "NOTE a comment\nspanning lines\n\n"
     "STYLE\n::cue { color: red }\n\n"
     "cue-1\n00:00:01.000 --> 00:00:02.500 align:start position:10%\n<v Roger>Hello</v>\n<c.zh>你好</c>\n\n"
     "00:01.000 --> 00:04.000\nNo hours\n\n"
     "00:00:05.000 --> 00:00:06.000\n<i></i>\n\n"
     "00:00:07.000 --> 00:00:08.000\n<b> Hi </b> there &amp; a < b\n",
     {{1000, 2500, "Hello", "你好"}, {7000, 8000, "Hi  there &amp; a < b"}}},
    {"VttLinesBeforeHeaderAndCrLf", "vtt", "\r\nsome junk\r\nWEBVTT\r\n\r\n00:00:01.000 --> 00:00:02.000\r\nA\r\n",
     {{1000, 2000, "A"}}},
};
INSTANTIATE_TEST_SUITE_P(Vtt, FormatTest, ::testing::ValuesIn(kVttCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The latest Format line inside [Events] says where Start, End and Text stand. With ten columns
// the text begins after the ninth comma, so "Hello, world" keeps its own; with "Layer, Start, End,
// Text" it begins after the third. Dialogue lines with too few fields, or with no Format line yet,
// are skipped. Override blocks are removed before the check for empty text, so {\an8} alone gives
// no entry, while an unclosed brace stays as text.
const ParseCase kSsaCases[] = {
    {"AssWithStylesAndCommaInText", "ass",
     "[Script Info]\nTitle: x\n\n[V4+ Styles]\nFormat: Name, Fontname\nStyle: Default,Arial\n\n[Events]\n"
     "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
     "Dialogue: 0,0:00:01.50,0:00:03.00,Default,,0,0,0,,Hello, world\\Nsecond line\n",
     {{1500, 3000, "Hello, world\nsecond line"}}},
    {"SsaOverridesBreaksBilingualAndSkips", "ssa",
     "[Events]\n"
     "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
     "Dialogue: 0,0:00:05.00,0:00:06.00,Default,,0,0,0,,{\\fn微软雅黑}你好\\N{\\fnArial\\fs14}Hello\n"
     "Comment: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Commented out\n"
     "dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\i1}lower{\\i0}\\nbreak\n"
     "Dialogue: 0,0:00:03.00,0:00:03.00,Default,,0,0,0,,Same time\n"
     "Dialogue: 0,0:60:00.00,1:00:00.00,Default,,0,0,0,,Minutes of sixty\n"
     "Dialogue: 0,0:00:01.5,0:00:02.00,Default,,0,0,0,,One centisecond digit\n"
     "Dialogue: 0,0:00:07.00,0:00:08.00,Default\n"
     "Dialogue: 0,0:00:09.00,0:00:10.00,Default,,0,0,0,,{\\an8}\n"
     "Dialogue: 0,0:00:11.00,0:00:12.00,Default,,0,0,0,,  padded , text  \n"
     "Dialogue: 0,0:00:13.00,0:00:14.00,Default,,0,0,0,,x {unclosed\n",
     {{5000, 6000, "Hello", "你好"},
      {1000, 2000, "lower\nbreak"},
      {11000, 12000, "padded , text"},
      {13000, 14000, "x {unclosed"}}},
    {"SsaSectionsAndFormatLines", "ass",
     "Dialogue: 0,0:00:01.00,0:00:02.00,,,0,0,0,,Before events\n"
     "[events]\nFormat: Start, End, Text\nDialogue: 0:00:01.00,0:00:02.00,Section name is case-sensitive\n"
     "[Events]\n"
     "Dialogue: 0:00:01.00,0:00:02.00,Before any format line\n"
     "Format: Start, End, Text\n"
     "Dialogue: 0:00:03.00,0:00:04.00,Short format\n"
     "FORMAT: Layer, Start, End, Text\n"
     "Dialogue: 0,0:00:05.00,0:00:06.00,Replaced format\n"
     "[Fonts]\n"
     "Dialogue: 0,0:00:07.00,0:00:08.00,After the events\n",
     {{3000, 4000, "Short format"}, {5000, 6000, "Replaced format"}}},
};
INSTANTIATE_TEST_SUITE_P(Ssa, FormatTest, ::testing::ValuesIn(kSsaCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A time is frame / rate * 1000: at 25 fps, frames 25 and 50 are 1000 and 2000 ms. A {1}{1} line
// with a number above zero sets the rate from there on. Until then it is 23.976, which puts frame
// 25 at 1042.7 ms, rounded to 1043. The bar parts the text into lines, each trimmed and dropped if
// blank.
const ParseCase kSubCases[] = {
    {"SubFrameRateLine", "sub", "{1}{1}25\n{25}{50}Hi|there\n", {{1000, 2000, "Hi\nthere"}}},
    // 24 frames at 23.976 fps are 1001.001 ms.
    {"SubDefaultFrameRateAndBilingual", "sub", "{0}{24}Hello|你好\n", {{0, 1001, "Hello", "你好"}}},
    // 62.5 and 187.5 ms round away from zero.
    {"SubHalvesRoundAwayFromZero", "sub", "{1}{1}16\n{1}{3}Half\n", {{63, 188, "Half"}}},
    {"SubRatesOfZeroTextOrBelowZeroAreIgnored", "sub", "{1}{1}0\n{1}{1}abc\n{1}{1}-5\n{24}{48}A\n",
     {{1001, 2002, "A"}}},
    {"SubRateAppliesToFollowingLinesOnly", "sub", "{0}{25}Before\n{1}{1}25\n{0}{25}After\n",
     {{0, 1043, "Before"}, {0, 1000, "After"}}},
    {"SubSkippedLines", "sub",
     "{10}{10}Same\n{20}{10}Back\n{5}{6}   \n{x}{y}Bad\nplain text\n"
     "{99999999999999999999999}{99999999999999999999999}Huge\n { 1}{2}Space\n"
     "{30}{60} | Two |  | lines \n",
     {{1251, 2503, "Two\nlines"}}},
};
INSTANTIATE_TEST_SUITE_P(Sub, FormatTest, ::testing::ValuesIn(kSubCases),
                         [](const auto& info) { return std::string(info.param.name); });

// LRC gives no end times, so a cue runs to the start of the next and the last one lasts 3000 ms,
// here 5500 to 8500. The offset is added to tags above it too: with -1500, the tag at 1000 becomes
// -500, and the negative start is kept. A tag without text makes no cue and ends none, so "Three"
// runs to 5000 although an empty tag stands at 4000. A text repeated at the same time is kept
// once.
const ParseCase kLrcCases[] = {
    {"LrcOffsetAndSeveralTags", "lrc", "[ar:Someone]\n[offset:500]\n[00:01.00][00:05.00]Hello\n",
     {{1500, 5500, "Hello"}, {5500, 8500, "Hello"}}},
    {"LrcSortsByTimeAndReadsFractions", "lrc",
     "[ti:Title]\n[AR:Upper case]\n[00:10]Ten\n[00:01.5]One\n[00:02.05]Two\n[00:03.123]Three\n"
     "[00:60.00]Sixty seconds\n[00:04.00]\n[00:05.00]  Say [hi]  \n",
     {{1500, 2050, "One"}, {2050, 3123, "Two"}, {3123, 5000, "Three"}, {5000, 10000, "Say [hi]"},
      {10000, 13000, "Ten"}}},
    {"LrcNegativeOffset", "lrc", "[00:01.00]A\n[offset:-1500]\n[00:03.00]B\n", {{-500, 1500, "A"}, {1500, 4500, "B"}}},
    {"LrcOffsetThatIsNoIntegerCountsAsZero", "lrc", "[offset:99999999999999999999]\n[00:01.00]A\n",
     {{1000, 4000, "A"}}},
    {"LrcSameTimeLinesFormOneBilingualCue", "lrc",
     "[00:01.00]Hello\n[00:01.00]你好\n[00:03.00]Bye 再见\n[00:05.00][00:05.00]Twice\n",
     {{1000, 3000, "Hello", "你好"}, {3000, 5000, "Bye 再见"}, {5000, 8000, "Twice"}}},
    {"LrcTagsThatAreNoTimes", "lrc", "[1:2]a\n[100:00.00]b\n[00:01.0000]c\n[00:02.00]ok\n", {{2000, 5000, "ok"}}},
};
INSTANTIATE_TEST_SUITE_P(Lrc, FormatTest, ::testing::ValuesIn(kLrcCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The cue also lacks a number line and a final newline, and must be found all the same.
TEST(ParseContent, ExtensionIsCaseInsensitive) {
  const auto result = SubtitleParser::parseContent(QStringLiteral("00:00:01,000 --> 00:00:02,000\nA"), QStringLiteral("SRT"));
  expectEntries(result, {{1000, 2000, "A"}});
}

}  // namespace
}  // namespace sonavi::test
