/*
 * Resolves the program's design constants into Qt values: colours, sizes, fonts, icon text and
 * progress text. A text style is a value wrapped around its spec; the with… methods copy the spec,
 * change one field and wrap the copy, and nothing touches a real QFont until font() is called. The
 * theme object keeps no data of its own, so each getter reads the constants, the light theme or
 * the font registry again. Drawing an icon takes two calls that belong together: a glyph from
 * iconGlyph() and a family from one of the icon family getters.
 */
#include "widgets/frame/design_system/theme_types.h"

#include <QGuiApplication>
#include <QHash>
#include <algorithm>
#include <cmath>

#include "utils/app_theme.h"
#include "widgets/frame/design_system/app_fonts.h"

namespace sonavi {

namespace {

// Qt's weight scale is the usual 100..900 one since Qt 6.
QFont::Weight toQtWeight(int weight) { return static_cast<QFont::Weight>(std::clamp(weight, 100, 900)); }

// The packed value is 0xAARRGGBB and its alpha is kept: 0x80FF0000 gives a half-transparent red.
// Passing the number straight to a QColor constructor would drop the alpha and make the colour
// opaque.
QColor rgb(std::uint32_t argb) { return QColor::fromRgba(argb); }

}  // namespace

TextStyle::TextStyle(const TextStyleSpec& spec) : _spec(spec) {}

// Starts from the application's font, so whatever the spec does not set keeps the application's
// value. The font is built anew on each call, and the spec's colour plays no part in it: whoever
// draws the text has to apply that separately.
QFont TextStyle::font() const {
  QFont font = QGuiApplication::font();
  const QString family = AppFonts::familyFor(_spec.face, _spec.weight);
  // An empty family leaves the application's own family in place, so text still shows when no face
  // is found for this weight.
  if (!family.isEmpty()) font.setFamilies({family});
  // Pixels, not points: this replaces the point size inherited from the application's font. Qt
  // ignores a size of zero or less, which leaves the inherited size.
  font.setPixelSize(_spec.size);
  // The clamp applies to the Qt weight alone; the family lookup above gets the spec's weight as it
  // stands. A spec weight of 950 looks up its family with 950 but sets 900 here.
  font.setWeight(toQtWeight(_spec.weight));
  // The spacing is an absolute number of pixels added between letters, not a percentage. Zero is
  // skipped, which leaves the application font's spacing.
  if (_spec.letterSpacing != 0.0) font.setLetterSpacing(QFont::AbsoluteSpacing, _spec.letterSpacing);
  return font;
}

TextStyle TextStyle::withSize(int size) const {
  TextStyleSpec spec = _spec;
  spec.size = size;
  return TextStyle(spec);
}

TextStyle TextStyle::withWeight(int weight) const {
  TextStyleSpec spec = _spec;
  spec.weight = weight;
  return TextStyle(spec);
}

// The colour is packed to eight bits per channel with its alpha, the same layout rgb() unpacks.
TextStyle TextStyle::withColor(const QColor& color) const {
  TextStyleSpec spec = _spec;
  spec.color = color.rgba();
  return TextStyle(spec);
}

// Equality is written field by field, so a field of the spec that is not listed here has no effect
// on it. Letter spacing is compared exactly, without tolerance.
bool TextStyle::operator==(const TextStyle& other) const {
  return _spec.face == other._spec.face && _spec.size == other._spec.size && _spec.weight == other._spec.weight &&
         _spec.color == other._spec.color && _spec.letterSpacing == other._spec.letterSpacing;
}

QmlAppTheme::QmlAppTheme(QObject* parent) : QObject(parent) {}

QColor QmlAppTheme::primary() { return rgb(AppColors::primary); }
QColor QmlAppTheme::primaryDark() { return rgb(AppColors::primaryDark); }
QColor QmlAppTheme::primaryLight() { return rgb(AppColors::primaryLight); }
QColor QmlAppTheme::primaryPale() { return rgb(AppColors::primaryPale); }
QColor QmlAppTheme::secondary() { return rgb(AppColors::secondary); }
QColor QmlAppTheme::tertiary() { return rgb(AppColors::tertiary); }
QColor QmlAppTheme::warning() { return rgb(AppColors::warning); }
QColor QmlAppTheme::error() { return rgb(AppColors::error); }
QColor QmlAppTheme::gold() { return rgb(AppColors::gold); }
QColor QmlAppTheme::textPrimary() { return rgb(AppColors::textPrimary); }
QColor QmlAppTheme::textSecondary() { return rgb(AppColors::textSecondary); }
QColor QmlAppTheme::textMuted() { return rgb(AppColors::textMuted); }
QColor QmlAppTheme::border() { return rgb(AppColors::border); }
QColor QmlAppTheme::divider() { return rgb(AppColors::divider); }
QColor QmlAppTheme::background() { return rgb(AppColors::background); }
QColor QmlAppTheme::surface() { return rgb(AppColors::surface); }
// The metrics are read from the light theme whatever the system's colour scheme is.
int QmlAppTheme::cardRadius() { return AppTheme::lightTheme().cardRadius; }
int QmlAppTheme::dialogRadius() { return AppTheme::lightTheme().dialogRadius; }
int QmlAppTheme::dialogMaxWidth() { return AppTheme::lightTheme().dialogMaxWidth; }
int QmlAppTheme::dialogPadding() { return AppTheme::lightTheme().dialogPadding; }
int QmlAppTheme::inputRadius() { return AppTheme::lightTheme().inputRadius; }
int QmlAppTheme::buttonPaddingH() { return AppTheme::lightTheme().buttonPaddingH; }
int QmlAppTheme::buttonPaddingV() { return AppTheme::lightTheme().buttonPaddingV; }
int QmlAppTheme::raisedButtonRadius() { return AppTheme::lightTheme().raisedButtonRadius; }
int QmlAppTheme::raisedButtonMinHeight() { return AppTheme::lightTheme().raisedButtonMinHeight; }
int QmlAppTheme::themeAnimationMs() { return AppTheme::lightTheme().themeAnimationMs; }
bool QmlAppTheme::iconFontAvailable() { return AppFonts::hasIconFaces(); }
// Filled and outlined differ by family alone: iconGlyph() takes no face, so the same code point is
// drawn with either family.
QString QmlAppTheme::iconFamilyFilled() { return AppFonts::iconFamily(true); }
QString QmlAppTheme::iconFamilyOutlined() { return AppFonts::iconFamily(false); }

// Looks the name up in a table built on the first call and returns a string of one character:
// "replay" gives U+E042. Names are matched exactly, including case. Values are single UTF-16
// units, so a code point above 0xFFFF would not fit the table.
QString QmlAppTheme::iconGlyph(const QString& name) {
  // Code points of the Material icon faces.
  static const QHash<QString, char16_t> glyphs = {
      {QStringLiteral("library_music"), 0xe030}, {QStringLiteral("replay"), 0xe042},
      {QStringLiteral("bar_chart"), 0xe26b},     {QStringLiteral("cloud"), 0xe2bd},
      {QStringLiteral("settings"), 0xe8b8},      {QStringLiteral("language"), 0xe894},
      {QStringLiteral("mail"), 0xe158},          {QStringLiteral("arrow_back"), 0xe5c4},
      {QStringLiteral("close"), 0xe5cd},         {QStringLiteral("add"), 0xe145},
      {QStringLiteral("check"), 0xe5ca},         {QStringLiteral("delete"), 0xe872},
      {QStringLiteral("play_arrow"), 0xe037},    {QStringLiteral("pause"), 0xe034},
      {QStringLiteral("folder"), 0xe2c7},        {QStringLiteral("cloud_upload"), 0xe2c3},
      {QStringLiteral("cloud_download"), 0xe2c0}, {QStringLiteral("sync"), 0xe627},
      {QStringLiteral("local_fire_department"), 0xef55}, {QStringLiteral("info"), 0xe88e},
      {QStringLiteral("bolt"), 0xea0b},          {QStringLiteral("menu_book"), 0xea19},
      {QStringLiteral("audiotrack"), 0xe3a1},    {QStringLiteral("timer"), 0xe425},
      {QStringLiteral("chevron_right"), 0xe5cc}, {QStringLiteral("music_note"), 0xe405},
      {QStringLiteral("edit"), 0xe3c9},          {QStringLiteral("drag_handle"), 0xe25d},
      {QStringLiteral("subtitles"), 0xe048},     {QStringLiteral("arrow_forward_ios"), 0xe5e1},
      {QStringLiteral("drive_file_rename_outline"), 0xe9a2}, {QStringLiteral("play_circle"), 0xe1c4},
      // The statistics tab.
      {QStringLiteral("calendar_today"), 0xe935}, {QStringLiteral("calendar_month"), 0xebcc},
      {QStringLiteral("insert_chart"), 0xe24b},   {QStringLiteral("view_agenda"), 0xe8e9},
      {QStringLiteral("refresh"), 0xe5d5},        {QStringLiteral("select_all"), 0xe162},
      {QStringLiteral("check_circle"), 0xe86c},   {QStringLiteral("expand_more"), 0xe5cf},
      {QStringLiteral("task_alt"), 0xe2e6},       {QStringLiteral("notes"), 0xe26c},
      {QStringLiteral("star"), 0xe838},
      // The account screens.
      {QStringLiteral("person"), 0xe7fd},        {QStringLiteral("logout"), 0xe9ba},
      {QStringLiteral("devices"), 0xe1b1},       {QStringLiteral("email"), 0xe0be},
      {QStringLiteral("error"), 0xe000},         {QStringLiteral("filter_list"), 0xe152},
      {QStringLiteral("lock"), 0xe897},          {QStringLiteral("account_balance_wallet"), 0xe850},
      {QStringLiteral("help_outline"), 0xe8fd},  {QStringLiteral("card_giftcard"), 0xe8f6},
      {QStringLiteral("record_voice_over"), 0xe91f}, {QStringLiteral("undo"), 0xe166},
      {QStringLiteral("add_circle_outline"), 0xe148}, {QStringLiteral("remove_circle_outline"), 0xe15d},
      {QStringLiteral("skip_previous"), 0xe045}, {QStringLiteral("skip_next"), 0xe044},
      {QStringLiteral("replay_10"), 0xe059},     {QStringLiteral("forward_10"), 0xe056},
      {QStringLiteral("repeat"), 0xe040},        {QStringLiteral("repeat_one"), 0xe041},
      {QStringLiteral("text_fields"), 0xe262},   {QStringLiteral("text_decrease"), 0xeadd},
      {QStringLiteral("text_increase"), 0xeae2}, {QStringLiteral("keyboard"), 0xe312},
      {QStringLiteral("mic"), 0xe029},           {QStringLiteral("headphones"), 0xf01f},
      {QStringLiteral("stop"), 0xe047},          {QStringLiteral("navigate_before"), 0xe408},
      {QStringLiteral("navigate_next"), 0xe409},
      // The review tab and the dictionary card.
      {QStringLiteral("volume_up"), 0xe050},     {QStringLiteral("celebration"), 0xea65},
      {QStringLiteral("star_border"), 0xe83a},   {QStringLiteral("apartment"), 0xea40},
      {QStringLiteral("cloud_off"), 0xe2c1},     {QStringLiteral("login"), 0xea77},
      {QStringLiteral("pending_actions"), 0xf1bb}, {QStringLiteral("bug_report"), 0xe868}, {QStringLiteral("save_alt"), 0xe171},
  };
  const auto it = glyphs.constFind(name);
  // An unknown name gives an empty string and no log message, so a misspelt icon simply shows no
  // glyph.
  if (it == glyphs.constEnd()) return {};
  return QString(QChar(it.value()));
}

// Cuts the fraction off instead of rounding, so progress never reads 100% before it is reached,
// apart from the tiny tolerance. The input is not limited to 0..1: 1.5 gives "150%". Use
// clampProgress() first where that is unwanted.
QString QmlAppTheme::percentageText(double progress) {
  // A tiny tolerance keeps values such as 0.29 (28.999… after the
  // multiplication) at their intended whole number; 0.999 still gives 99.
  const double scaled = progress * 100.0;
  // The tolerance grows with the value, as floating-point error does, and is at least 1e-9. For
  // 0.57 the product is 56.99999999999999, the tolerance about 5.7e-8, and the floor of the sum is
  // 57.
  const double tolerance = 1e-9 * std::max(1.0, std::fabs(scaled));
  // Negative values are cut towards zero too: -0.295 scales to -29.5, and ceil gives -29. The cast
  // to an integer then also turns a negative zero into a plain 0.
  const double whole = scaled >= 0 ? std::floor(scaled + tolerance) : std::ceil(scaled - tolerance);
  return QString::number(static_cast<long long>(whole)) + QStringLiteral("%");
}

double QmlAppTheme::clampProgress(double progress) {
  // This test has to come first: NaN fails both comparisons inside std::clamp and would be
  // returned unchanged. Infinities need no such care; positive infinity becomes 1.0.
  if (std::isnan(progress)) return 0.0;
  return std::clamp(progress, 0.0, 1.0);
}

QmlAppTextStyles::QmlAppTextStyles(QObject* parent) : QObject(parent) {}

}  // namespace sonavi
