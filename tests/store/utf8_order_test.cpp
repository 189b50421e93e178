/*
 * Checks that texts compared as raw UTF-8 bytes sort exactly as lessUtf16 sorts the decoded
 * QStrings. Random texts drawn from edge characters go through utf8Order and utf16Order, which
 * both reduce to -1, 0 or 1 so that results can be compared directly, and a table pins the
 * direction of named pairs. Another test sets UTF-16 units against UTF-8 bytes, for order and for
 * prefixes. The last holds isWellFormedUtf8 to hand-written sequences and to the output of toUtf8.
 */
#include <gtest/gtest.h>

#include <QString>
#include <random>

#include "store/box_index.h"
#include "store/utf8_order.h"

namespace sonavi {
namespace {

int sign(int v) { return (v > 0) - (v < 0); }

int utf16Order(const QString& a, const QString& b) {
  // Builds a three-way result from a less-than: when neither text is less than the other, they are
  // equal and the result is 0.
  if (lessUtf16(a, b)) return -1;
  return lessUtf16(b, a) ? 1 : 0;
}

int utf8Order(const QString& a, const QString& b) {
  const QByteArray x = a.toUtf8();
  const QByteArray y = b.toUtf8();
  return sign(compareUtf8InUtf16Order(x.constData(), static_cast<std::size_t>(x.size()), y.constData(),
                                      static_cast<std::size_t>(y.size())));
}

// Characters on both sides of every edge where UTF-8 and UTF-16 orders could
// part: one, two, three and four bytes long, and the range past U+FFFF that
// UTF-16 puts before U+E000-U+FFFF.
const char32_t kAlphabet[] = {U'a', U'z', U'\u00E9', U'\u07FF', U'\u0800', U'\u4E2D', U'\uD7FF',
                              U'\uE000', U'\uFFFD', U'\uFFFF', U'\U00010000', U'\U0001F600', U'\U0010FFFF'};

// Up to five characters of the alphabet.
QString randomText(std::mt19937& rng) {
  std::u32string s;
  // The length is 0 to 5, so empty texts turn up as well.
  for (int n = static_cast<int>(rng() % 6); n > 0; --n) s.push_back(kAlphabet[rng() % std::size(kAlphabet)]);
  return QString::fromUcs4(s.data(), static_cast<qsizetype>(s.size()));
}

TEST(Utf8Order, FollowsTheUtf16OrderOfTheIndex) {
  std::mt19937 rng(7);
  auto text = [&] { return randomText(rng); };
  for (int i = 0; i < 20000; ++i) {
    const QString a = text();
    // About one pair in four has b extending a; when the added text is empty, the two are equal
    // and the expected order is 0.
    const QString b = rng() % 4 == 0 ? a + text() : text();  // prefixes too
    ASSERT_EQ(utf8Order(a, b), utf16Order(a, b)) << a.toStdString() << " vs " << b.toStdString();
  }
}

TEST(Utf8Order, TheEdgesByName) {
  struct Case {
    const char* name;
    QString a;
    QString b;
    int order;
  };
  const Case cases[] = {
      {"past U+FFFF sorts before U+E000", QString::fromUcs4(U"\U00010000", 1), QStringLiteral("\uE000"), -1},
      {"past U+FFFF sorts before U+FFFF", QString::fromUcs4(U"\U0010FFFF", 1), QStringLiteral("\uFFFF"), -1},
      {"past U+FFFF sorts after U+D7FF", QString::fromUcs4(U"\U00010000", 1), QStringLiteral("\uD7FF"), 1},
      {"a prefix sorts first", QStringLiteral("sh_1"), QStringLiteral("sh_12"), -1},
      {"equal texts", QStringLiteral("\u4E2D\u6587"), QStringLiteral("\u4E2D\u6587"), 0},
      {"empty before anything", QString(), QStringLiteral("a"), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf16Order(c.a, c.b), c.order);
    EXPECT_EQ(utf8Order(c.a, c.b), c.order);
    // Swapping the arguments must flip the sign, which catches a comparison that handles an edge
    // on one side only.
    EXPECT_EQ(utf8Order(c.b, c.a), -c.order);
  }
}

// A key of the index is compared with a key read in place, and matched
// against a prefix, as if the bytes were decoded first.
TEST(Utf8Order, Utf16AgainstUtf8AsIfDecoded) {
  std::mt19937 rng(9);
  auto text = [&] { return randomText(rng); };
  for (int i = 0; i < 20000; ++i) {
    const QString a = text();
    // About a third of the texts extend a, a third keep its first 0 to 3 UTF-16 units, and a third
    // are independent, so both prefix directions and plain mismatches occur.
    const QString b = rng() % 3 == 0 ? a + text() : (rng() % 2 ? a.left(static_cast<qsizetype>(rng() % 4)) : text());
    const QByteArray utf8 = b.toUtf8();
    // Points into a's own storage, so a must stay unchanged while units is in use.
    const auto* units = reinterpret_cast<const char16_t*>(a.constData());
    ASSERT_EQ(sign(compareUtf16WithUtf8(units, static_cast<std::size_t>(a.size()), utf8.constData(),
                                        static_cast<std::size_t>(utf8.size()))),
              utf16Order(a, b))
        << a.toStdString() << " vs " << b.toStdString();
    ASSERT_EQ(utf8StartsWithUtf16(utf8.constData(), static_cast<std::size_t>(utf8.size()), units,
                                  static_cast<std::size_t>(a.size())),
              b.startsWith(a))
        << b.toStdString() << " starts with " << a.toStdString();
  }
  // A prefix that ends inside a surrogate pair matches its first half.
  const QString smiley = QString::fromUcs4(U"\U0001F600x", 2);
  const QByteArray bytes = smiley.toUtf8();
  // U+1F600 is the pair D83D DE00 in UTF-16, so this unit is D83D. In UTF-8 it is one sequence, F0
  // 9F 98 80, and the match has to end halfway through that character.
  const char16_t high = smiley.at(0).unicode();
  EXPECT_TRUE(utf8StartsWithUtf16(bytes.constData(), static_cast<std::size_t>(bytes.size()), &high, 1));
}

TEST(Utf8Order, WellFormedUtf8IsWhatAQStringWrites) {
  struct Case {
    const char* name;
    QByteArray bytes;
    bool wellFormed;
  };
  // The overlong rows all spell 2F, the slash, in more bytes than it needs, and ED A0 80 would be
  // U+D800. One literal is split after E4 because the letter a is a hex digit and would otherwise
  // join the escape.
  const Case cases[] = {
      {"empty", QByteArray(), true},
      {"ASCII", "sh_0001", true},
      {"two, three and four bytes", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", true},
      {"the last code point", "\xF4\x8F\xBF\xBF", true},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"overlong slash", "\xC0\xAF", false},
      {"overlong three bytes", "\xE0\x80\xAF", false},
      {"overlong four bytes", "\xF0\x80\x80\xAF", false},
      {"an encoded surrogate", "\xED\xA0\x80", false},
      {"a lone continuation byte", "a\x80", false},
      {"cut short", "\xE4\xB8", false},
      {"a lead byte followed by ASCII", "\xE4" "a\xAD", false},
      {"FF", "\xFF", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isWellFormedUtf8(c.bytes.constData(), static_cast<std::size_t>(c.bytes.size())), c.wellFormed) << c.name;
  }
  // Whatever a QString holds, lone surrogates included, it writes well-formed UTF-8.
  std::mt19937 rng(3);
  for (int i = 0; i < 2000; ++i) {
    QString s;
    // Units come from the whole 16-bit range, 2048 of 65536 being surrogates, so about one in 32
    // is a surrogate and it is rarely part of a proper pair.
    for (int n = static_cast<int>(rng() % 6); n > 0; --n) s.append(QChar(static_cast<char16_t>(rng() % 0x10000)));
    const QByteArray utf8 = s.toUtf8();
    ASSERT_TRUE(isWellFormedUtf8(utf8.constData(), static_cast<std::size_t>(utf8.size())));
  }
}

}  // namespace
}  // namespace sonavi
