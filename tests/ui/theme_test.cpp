/*
 * Checks the text styles, font faces, palette and small formatting helpers directly, without
 * opening a window. Styles are compared with a literal table, and the helpers with chosen edge
 * values. The loaded faces are state shared by the whole process, so the font test clears them,
 * checks the fallback and only then loads them. The results also depend on the machine: the fonts
 * folder has to be filled and the system's CJK family installed with its medium weight.
 */
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>

#include "utils/app_text_styles.h"
#include "utils/app_theme.h"
#include "widgets/frame/design_system/app_fonts.h"
#include "widgets/frame/design_system/theme_types.h"

namespace sonavi {
namespace {

// Rows are matched by index, so the order of AppTextStyles::all() is checked along with the
// values, and a new style needs its row at the same place. Colours are written as alpha, red,
// green, blue: 0xFF58CC02 is the opaque #58CC02.
TEST(AppTextStyles, EveryStyleHasItsFaceSizeWeightAndColour) {
  struct Row {
    const char* name;
    TypeFace face;
    int size;
    int weight;
    std::uint32_t color;
  };
  const std::vector<Row> rows = {
      {"displayLarge", TypeFace::Fredoka, 48, 700, 0xFF58CC02}, {"displayMedium", TypeFace::Fredoka, 36, 700, 0xFFFFC800},
      {"h1", TypeFace::Fredoka, 24, 700, 0xFF3C3C3C},           {"h2", TypeFace::Fredoka, 20, 600, 0xFF3C3C3C},
      {"h3", TypeFace::Nunito, 18, 600, 0xFF3C3C3C},            {"h4", TypeFace::Nunito, 16, 600, 0xFF3C3C3C},
      {"wordDisplay", TypeFace::Fredoka, 32, 700, 0xFF3C3C3C},  {"sentenceDisplay", TypeFace::Nunito, 22, 600, 0xFF3C3C3C},
      {"bodyLarge", TypeFace::Nunito, 18, 400, 0xFF3C3C3C},     {"bodyMedium", TypeFace::Nunito, 16, 400, 0xFF3C3C3C},
      {"bodySecondary", TypeFace::Nunito, 16, 400, 0xFF777777}, {"bodySmall", TypeFace::Nunito, 14, 400, 0xFF777777},
      {"caption", TypeFace::Nunito, 12, 400, 0xFF777777},       {"captionMuted", TypeFace::Nunito, 12, 400, 0xFFAFAFAF},
      {"label", TypeFace::Nunito, 12, 600, 0xFF777777},         {"overline", TypeFace::Nunito, 10, 600, 0xFFAFAFAF},
      {"buttonMedium", TypeFace::Nunito, 16, 600, 0xFFFFFFFF},  {"buttonSmall", TypeFace::Nunito, 14, 600, 0xFFFFFFFF},
  };
  const auto& all = AppTextStyles::all();
  // Fatal on purpose, as the loop below indexes both lists with one counter and would run past the
  // shorter one.
  ASSERT_EQ(all.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(all[i].first, rows[i].name);
    EXPECT_EQ(all[i].second.face, rows[i].face) << rows[i].name;
    EXPECT_EQ(all[i].second.size, rows[i].size) << rows[i].name;
    EXPECT_EQ(all[i].second.weight, rows[i].weight) << rows[i].name;
    EXPECT_EQ(all[i].second.color, rows[i].color) << rows[i].name;
  }
  EXPECT_DOUBLE_EQ(AppTextStyles::label().letterSpacing, 0.01);
  EXPECT_DOUBLE_EQ(AppTextStyles::overline().letterSpacing, 0.015);
}

TEST(TextStyle, DerivedStylesChangeOneProperty) {
  const TextStyle base(AppTextStyles::bodyMedium());
  // Each call returns a new style, so the chain builds on its own intermediate results and the
  // base keeps size 16 and normal weight, as checked at the end.
  const TextStyle ring = base.withSize(24).withWeight(700).withColor(QColor("#3C3C3C"));
  EXPECT_EQ(ring.font().pixelSize(), 24);
  EXPECT_EQ(ring.font().weight(), QFont::Bold);
  EXPECT_EQ(ring.color(), QColor("#3C3C3C"));
  EXPECT_EQ(base.font().pixelSize(), 16);  // the original is untouched
  EXPECT_EQ(base.font().weight(), QFont::Normal);
}

TEST(AppFonts, FacesLoadFromTheFontsFolderOrFallBackWithSameSizes) {
  // Another test in the same process may have loaded the faces already, and the fallback half
  // needs none.
  AppFonts::resetForTest();
  // Created before load() and read again after it: the family changes to Fredoka in the same
  // object, so it is looked up when font() is called and not stored on construction.
  const TextStyle h2(AppTextStyles::h2());
  // Nothing loaded: the default face, same size and weight.
  EXPECT_EQ(AppFonts::familyFor(TypeFace::Fredoka, 600), QString());
  EXPECT_EQ(h2.font().pixelSize(), 20);
  EXPECT_EQ(h2.font().weight(), QFont::DemiBold);
  EXPECT_FALSE(QmlAppTheme::iconFontAvailable());

  // scripts/setup fetches the faces; without them every icon is a square.
  ASSERT_GT(AppFonts::load(), 0) << "fonts missing from " << AppFonts::searchDirs().join(", ").toStdString()
                                 << ": run scripts/setup";
  EXPECT_TRUE(AppFonts::hasFace(TypeFace::Fredoka));
  EXPECT_TRUE(AppFonts::hasFace(TypeFace::Nunito));
  EXPECT_TRUE(QmlAppTheme::iconFontAvailable());
  // Here the weight is part of the Nunito family name, while Fredoka keeps one family name for
  // weight 700. Code that compares family names has to expect both forms.
  EXPECT_EQ(AppFonts::familyFor(TypeFace::Nunito, 600), "Nunito SemiBold");
  EXPECT_EQ(AppFonts::familyFor(TypeFace::Fredoka, 700), "Fredoka");
  // QFontInfo reports the font that was really matched. QFont alone would only repeat the request,
  // even if the face were missing.
  const QFontInfo info(h2.font());
  EXPECT_TRUE(info.family().startsWith("Fredoka")) << info.family().toStdString();
  EXPECT_EQ(info.pixelSize(), 20);
}

// Chinese headings and buttons ask for weights 500 and 600: the system's
// CJK face must carry them, or they render as Regular.
TEST(AppFonts, ChineseFaceCarriesTheMediumWeight) {
  // For a family that is not installed the list is empty, so both checks fail and print no styles.
  const QStringList styles = QFontDatabase::styles(QStringLiteral("Noto Sans CJK SC"));
  EXPECT_TRUE(styles.contains(QStringLiteral("Regular"))) << styles.join(", ").toStdString();
  EXPECT_TRUE(styles.contains(QStringLiteral("Medium"))) << "install fonts-noto-cjk-extra: "
                                                         << styles.join(", ").toStdString();
}

TEST(PercentageText, WholeNumberPartOfTheHundredfold) {
  // The value is cut, not rounded, so 0.999 gives 99%. Yet 0.29 * 100 is 28.999999999999996 in
  // double arithmetic, and 0.57 * 100 also ends just below 57; cutting the bare product would give
  // 28% and 56%. Nothing is limited here: 1.2 stays 120% and negative values keep their sign.
  const std::vector<std::pair<double, QString>> cases = {
      {0.0, "0%"},   {0.456, "45%"}, {0.999, "99%"},   {1.0, "100%"},
      {1.2, "120%"}, {0.29, "29%"},  {0.57, "57%"},    {-0.25, "-25%"},
  };
  for (const auto& [progress, text] : cases) EXPECT_EQ(QmlAppTheme::percentageText(progress), text) << progress;
}

// Unlike the percentage text, the arc is limited: a progress of 1.2 reads 120% but draws one full
// turn.
TEST(ProgressRing, ArcShareIsLimitedToZeroToOne) {
  EXPECT_DOUBLE_EQ(QmlAppTheme::clampProgress(-0.5), 0.0);
  EXPECT_DOUBLE_EQ(QmlAppTheme::clampProgress(0.3), 0.3);
  EXPECT_DOUBLE_EQ(QmlAppTheme::clampProgress(1.2), 1.0);
  // NaN needs a case of its own, because every ordering comparison with it is false and a plain
  // clamp would let it through.
  EXPECT_DOUBLE_EQ(QmlAppTheme::clampProgress(std::nan("")), 0.0);
}

TEST(AppTheme, PaletteAndIconGlyphs) {
  EXPECT_EQ(QmlAppTheme::primary(), QColor("#58CC02"));
  EXPECT_EQ(QmlAppTheme::primaryDark(), QColor("#4CAD01"));
  EXPECT_EQ(QmlAppTheme::background(), QColor("#F7F7F7"));
  EXPECT_EQ(QmlAppTheme::error(), QColor("#FF4B4B"));
  EXPECT_EQ(AppTheme::lightTheme().cardRadius, 16);
  for (const char* name : {"library_music", "replay", "bar_chart", "cloud", "settings", "language", "mail"}) {
    // One UTF-16 unit, so a glyph and not the icon's name spelled out; an unknown name gives an
    // empty string.
    EXPECT_EQ(QmlAppTheme::iconGlyph(name).size(), 1) << name;
  }
  EXPECT_TRUE(QmlAppTheme::iconGlyph("no_such_icon").isEmpty());
}

}  // namespace
}  // namespace sonavi
