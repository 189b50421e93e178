// The hand-written scanners find exactly what their regular expressions find,
// checked on many random strings made of the characters that matter.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QRegularExpression>

#include "services/subtitles/subtitle_encoding.h"
#include "services/subtitles/subtitle_scan.h"
#include <QStringDecoder>

namespace sonavi::test {
namespace {

using namespace subtitle_scan;

QString randomText(QRandomGenerator& random, const std::vector<const char*>& tokens, int maxTokens) {
  QString s;
  // The upper limit of bounded() is excluded, so the + 1 lets maxTokens itself be drawn. Zero is
  // possible too, which puts the empty string among the inputs.
  const int n = int(random.bounded(maxTokens + 1));
  for (int i = 0; i < n; ++i) s += QString::fromLatin1(tokens[random.bounded(int(tokens.size()))]);
  return s;
}

constexpr int kRounds = 20000;

TEST(Scanners, LrcTimeTagsMatchTheirPattern) {
  const QRegularExpression re(QStringLiteral("\\[(\\d{1,2}:\\d{2}(?:\\.\\d{1,3})?)\\]"));
  // Each test has its own fixed seed, so a failing string comes up again on the next run and a
  // change to one test leaves the strings of the others alone.
  QRandomGenerator random(1);
  for (int round = 0; round < kRounds; ++round) {
    // Longer fragments such as "[00:01" stand among the single characters because those alone
    // would seldom line up into a whole tag.
    const QString s = randomText(random, {"[", "]", ":", ".", "0", "1", "23", "456", "x", " ", "[00:01", "[1:02.5]"}, 12);
    std::vector<Span> expected;
    for (auto it = re.globalMatch(s); it.hasNext();) {
      const auto m = it.next();
      // The span is that of the whole match, brackets included: "[00:01]" at the start of a string
      // is {0, 7}.
      expected.push_back({m.capturedStart(), m.capturedLength()});
    }
    ASSERT_EQ(lrcTimeTags(s), expected) << s.toStdString();
  }
}

TEST(Scanners, LrcOffsetMatchesItsPattern) {
  const QRegularExpression re(QStringLiteral("\\[offset:(-?\\d+)\\]"));
  QRandomGenerator random(2);
  for (int round = 0; round < kRounds; ++round) {
    // "[Offset:" must be refused, as the pattern is case-sensitive.
    const QString s = randomText(random, {"[offset:", "[", "offset", ":", "-", "1", "23", "]", "x", "[Offset:"}, 10);
    const auto m = re.match(s);
    const auto got = lrcOffset(s);
    ASSERT_EQ(got.has_value(), m.hasMatch()) << s.toStdString();
    if (got) {
      ASSERT_EQ(got->toString(), m.captured(1)) << s.toStdString();
    }
  }
}

TEST(Scanners, SsaTimestampMatchesItsPattern) {
  const QRegularExpression re(QStringLiteral("^(\\d+):(\\d{2}):(\\d{2})\\.(\\d{2})$"));
  QRandomGenerator random(3);
  for (int round = 0; round < kRounds; ++round) {
    QString s = randomText(random, {"0", "1", "12", "59", ":", ".", " ", "x"}, 12);
    // Every fourth string has its colons and dot in place and only the digit counts vary, so both
    // answers come up often. For the minutes, "12" or "0" twice passes, while "0" with "12" makes
    // three digits and fails, as does an empty field.
    if (round % 4 == 0) s = randomText(random, {"0", "12"}, 2) + QStringLiteral(":") + randomText(random, {"0", "12", "345"}, 2) +
                            QStringLiteral(":") + randomText(random, {"0", "12"}, 2) + QStringLiteral(".") +
                            randomText(random, {"0", "12", "7"}, 2);
    const auto m = re.match(s);
    // These are views that own no text, so s must stay unchanged until the parts have been
    // compared.
    QStringView parts[4];
    ASSERT_EQ(ssaTimestamp(s, parts), m.hasMatch()) << s.toStdString();
    if (m.hasMatch()) {
      for (int i = 0; i < 4; ++i) ASSERT_EQ(parts[i].toString(), m.captured(i + 1)) << s.toStdString();
    }
  }
}

TEST(Scanners, SsaLineBreaksMatchTheirPattern) {
  const QRegularExpression re(QStringLiteral("\\\\[Nn]"));
  QRandomGenerator random(4);
  for (int round = 0; round < kRounds; ++round) {
    QString s = randomText(random, {"\\", "N", "n", "x", " ", "\\N"}, 12);
    const QString got = replaceSsaLineBreaks(s);
    // replace() edits s in place, so the scanner has to run first. In a backslash followed by "\N"
    // the second backslash belongs to the N, which leaves one backslash and a newline.
    ASSERT_EQ(got, s.replace(re, QStringLiteral("\n")));
  }
}

TEST(Scanners, DelimitedRunsMatchTheirPatterns) {
  const QRegularExpression tags(QStringLiteral("<[^>]*>"));
  const QRegularExpression overrides(QStringLiteral("\\{[^}]*\\}"));
  QRandomGenerator random(5);
  for (int round = 0; round < kRounds; ++round) {
    QString s = randomText(random, {"<", ">", "{", "}", "a", " ", "\n"}, 14);
    const QString gotTags = removeDelimited(s, u'<', u'>');
    const QString gotOverrides = removeDelimited(s, u'{', u'}');
    // The regular expressions work on copies because remove() edits its string and s is needed
    // twice. A run goes from the first opener to the first closer, across newlines and further
    // openers, and what remains is not searched again: "<<>>" leaves ">". An opener without a
    // closer stays.
    ASSERT_EQ(gotTags, QString(s).remove(tags)) << s.toStdString();
    ASSERT_EQ(gotOverrides, QString(s).remove(overrides)) << s.toStdString();
  }
}

// The UTF-8 check that chooses between UTF-8 and GB18030 agrees with Qt's
// own decoder about which bytes are malformed.
QString randomOf(QRandomGenerator& random, const QStringList& tokens, int maxTokens) {
  // Draws as randomText does, but from QString tokens, which can hold characters beyond Latin-1
  // such as U+3000.
  QString s;
  const int n = int(random.bounded(maxTokens + 1));
  for (int i = 0; i < n; ++i) s += tokens[random.bounded(int(tokens.size()))];
  return s;
}

TEST(Scanners, SrtTimingLineMatchesItsPattern) {
  // Without the Unicode option \s matches ASCII white space only, so U+3000 beside the arrow must
  // prevent a match. In "x00:00:01,000-->100:00:02,5" the start is {1, 12} and the end {16, 11}.
  const QRegularExpression re(
      QStringLiteral("(\\d+:\\d{2}:\\d{2}[,\\.]\\d{1,3})\\s*-->\\s*(\\d+:\\d{2}:\\d{2}[,\\.]\\d{1,3})"));
  QRandomGenerator random(7);
  const QStringList tokens = {"0", "1", "12", "100", "59", ":", ",", ".", " ", "\t", "-->", "->", "-", "x",
                              "00:00:01,000", "100:00:02,5", "1234", "\u3000"};
  for (int round = 0; round < kRounds; ++round) {
    const QString s = randomOf(random, tokens, 14);
    const auto m = re.match(s);
    const auto got = srtTimingLine(s);
    ASSERT_EQ(got.has_value(), m.hasMatch()) << s.toStdString();
    if (got) {
      ASSERT_EQ(got->start, (Span{m.capturedStart(1), m.capturedLength(1)})) << s.toStdString();
      ASSERT_EQ(got->end, (Span{m.capturedStart(2), m.capturedLength(2)})) << s.toStdString();
    }
  }
}

TEST(Scanners, BlankLinesMatchTheirUnicodePattern) {
  const QRegularExpression re(QStringLiteral("\\n\\s*\\n"), QRegularExpression::UseUnicodePropertiesOption);
  QRandomGenerator random(8);
  // Every kind of white space that may sit on a "blank" line, and a few
  // characters that look like it and are not.
  const QStringList tokens = {"\n", "\n", " ", "\t", "\r", "\v", "\f", "\u00a0", "\u3000", "\u2028", "\u2029",
                              "\u2003", "\u202f", "\u0085", "\u200b", "\ufeff", "\u001c", "x", "中"};
  for (int round = 0; round < kRounds; ++round) {
    const QString s = randomOf(random, tokens, 16);
    std::vector<Span> expected, got;
    for (auto it = re.globalMatch(s); it.hasNext();) {
      const auto m = it.next();
      expected.push_back({m.capturedStart(), m.capturedLength()});
    }
    // Searching on from the end of the last span gives the same non-overlapping matches as
    // globalMatch: "\n\nx\n\n" has {0, 2} and {3, 2}. A span holds at least two newlines, so the
    // loop moves forward until the scanner returns nothing.
    for (qsizetype from = 0; const auto span = nextBlankLines(s, from); from = span->start + span->length) {
      got.push_back(*span);
    }
    ASSERT_EQ(got, expected) << s.toUtf8().toHex().toStdString();
  }
}

TEST(Scanners, Utf8CheckAgreesWithQtsDecoder) {
  QRandomGenerator random(6);
  const unsigned char interesting[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                       0xDF, 0xE0, 0xE4, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0xBD, 0xB8};
  for (int round = 0; round < 50000; ++round) {
    QByteArray bytes;
    const int n = int(random.bounded(13));
    for (int i = 0; i < n; ++i) bytes.append(char(interesting[random.bounded(int(std::size(interesting)))]));
    if (round % 3 == 0) bytes.prepend("abcdefghij");  // through the eight-byte path
    // Stateless makes the decoder report a sequence cut off at the end of the bytes as an error,
    // where it would otherwise wait for the rest in a later call.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // decode() works lazily: the conversion runs when its result becomes a QString. Without this
    // variable, hasError() below would be asked before any byte was read.
    const QString decoded = decoder.decode(bytes);
    ASSERT_EQ(isValidUtf8(bytes), !decoder.hasError()) << bytes.toHex().toStdString();
  }
  // Fixed cases that are checked whatever the random rounds draw. They must hold no NUL byte,
  // since QByteArray(const char*) stops at the first one.
  for (const char* valid : {"", "plain", "\xe4\xbd\xa0\xe5\xa5\xbd", "\xf0\x9f\x98\x80", "\xef\xbf\xbe"}) {
    EXPECT_TRUE(isValidUtf8(QByteArray(valid))) << valid;
  }
  for (const char* invalid : {"\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe4\xbd", "caf\xe9"}) {
    EXPECT_FALSE(isValidUtf8(QByteArray(invalid))) << invalid;
  }
}

}  // namespace
}  // namespace sonavi::test
