/*
 * Holds the values of the text styles, one accessor per style, plus a table pairing each style
 * with its name. Colours come from the AppColors palette, so a changed palette entry reaches the
 * styles through these accessors. The table is filled by calling the same accessors, so an edited
 * value shows up in both places.
 */
#include "utils/app_text_styles.h"

#include "utils/app_theme.h"

namespace sonavi {

namespace {

using F = TypeFace;
namespace C = AppColors;

}  // namespace

// The values are positional and follow the fields of TextStyleSpec: face, size, weight, colour,
// letter spacing. This one is Fredoka at 48 pixels, weight 700, in the primary green with no extra
// spacing. Reordering the struct's fields would break these lines.
TextStyleSpec AppTextStyles::displayLarge() { return {F::Fredoka, 48, 700, C::primary, 0}; }
TextStyleSpec AppTextStyles::displayMedium() { return {F::Fredoka, 36, 700, C::gold, 0}; }
TextStyleSpec AppTextStyles::h1() { return {F::Fredoka, 24, 700, C::textPrimary, 0}; }
TextStyleSpec AppTextStyles::h2() { return {F::Fredoka, 20, 600, C::textPrimary, 0}; }
TextStyleSpec AppTextStyles::h3() { return {F::Nunito, 18, 600, C::textPrimary, 0}; }
TextStyleSpec AppTextStyles::h4() { return {F::Nunito, 16, 600, C::textPrimary, 0}; }
TextStyleSpec AppTextStyles::wordDisplay() { return {F::Fredoka, 32, 700, C::textPrimary, 0}; }
TextStyleSpec AppTextStyles::sentenceDisplay() { return {F::Nunito, 22, 600, C::textPrimary, 0}; }
TextStyleSpec AppTextStyles::bodyLarge() { return {F::Nunito, 18, 400, C::textPrimary, 0}; }
TextStyleSpec AppTextStyles::bodyMedium() { return {F::Nunito, 16, 400, C::textPrimary, 0}; }
TextStyleSpec AppTextStyles::bodySecondary() { return {F::Nunito, 16, 400, C::textSecondary, 0}; }
TextStyleSpec AppTextStyles::bodySmall() { return {F::Nunito, 14, 400, C::textSecondary, 0}; }
TextStyleSpec AppTextStyles::caption() { return {F::Nunito, 12, 400, C::textSecondary, 0}; }
TextStyleSpec AppTextStyles::captionMuted() { return {F::Nunito, 12, 400, C::textMuted, 0}; }
TextStyleSpec AppTextStyles::label() { return {F::Nunito, 12, 600, C::textSecondary, 0.01}; }
TextStyleSpec AppTextStyles::overline() { return {F::Nunito, 10, 600, C::textMuted, 0.015}; }
// White text, so both button styles need a coloured background to be readable.
TextStyleSpec AppTextStyles::buttonMedium() { return {F::Nunito, 16, 600, C::white, 0}; }
TextStyleSpec AppTextStyles::buttonSmall() { return {F::Nunito, 14, 600, C::white, 0}; }

const std::vector<std::pair<QString, TextStyleSpec>>& AppTextStyles::all() {
  // Built once, on the first call, and shared by later ones, so the returned reference stays valid
  // until the program exits. The names are typed by hand: a new style needs its own row here or
  // the list lacks it.
  static const std::vector<std::pair<QString, TextStyleSpec>> styles = {
      {QStringLiteral("displayLarge"), displayLarge()},
      {QStringLiteral("displayMedium"), displayMedium()},
      {QStringLiteral("h1"), h1()},
      {QStringLiteral("h2"), h2()},
      {QStringLiteral("h3"), h3()},
      {QStringLiteral("h4"), h4()},
      {QStringLiteral("wordDisplay"), wordDisplay()},
      {QStringLiteral("sentenceDisplay"), sentenceDisplay()},
      {QStringLiteral("bodyLarge"), bodyLarge()},
      {QStringLiteral("bodyMedium"), bodyMedium()},
      {QStringLiteral("bodySecondary"), bodySecondary()},
      {QStringLiteral("bodySmall"), bodySmall()},
      {QStringLiteral("caption"), caption()},
      {QStringLiteral("captionMuted"), captionMuted()},
      {QStringLiteral("label"), label()},
      {QStringLiteral("overline"), overline()},
      {QStringLiteral("buttonMedium"), buttonMedium()},
      {QStringLiteral("buttonSmall"), buttonSmall()},
  };
  return styles;
}

}  // namespace sonavi
