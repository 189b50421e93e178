#include <gtest/gtest.h>

#include <QString>
#include <random>

#include "store/box_index.h"
#include "store/utf8_order.h"

namespace sonavi {
namespace {

int sign(int v) { return (v > 0) - (v < 0); }

int utf16Order(const QString& a, const QString& b) {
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

TEST(Utf8Order, FollowsTheUtf16OrderOfTheIndex) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> length(0, 5);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kAlphabet) - 1);
  auto text = [&] {
    std::u32string s;
    for (int n = length(rng); n > 0; --n) s.push_back(kAlphabet[pick(rng)]);
    return QString::fromUcs4(s.data(), static_cast<qsizetype>(s.size()));
  };
  for (int i = 0; i < 20000; ++i) {
    const QString a = text();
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
    EXPECT_EQ(utf8Order(c.b, c.a), -c.order);
  }
}

}  // namespace
}  // namespace sonavi
