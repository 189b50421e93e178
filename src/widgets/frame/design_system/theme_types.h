/*
 * Gives QML a read-only view of the application's colours, measures and text styles. Two
 * singletons forward to the constants in utils, and TextStyle is the value type that the text
 * style singleton hands out. Data flows one way, from the constants to QML. All properties are
 * CONSTANT and have no change signal, so a value that had to change at run time would need a
 * NOTIFY signal before bindings could follow it.
 */
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "utils/app_text_styles.h"

namespace sonavi {

// A text style as QML sees it: a font and a colour. Screens that change a
// single property derive a new value: AppTextStyles.bodyMedium.withSize(24).
class TextStyle {
  // A gadget has properties and invokable methods without being a QObject, so a style can be
  // copied and returned by value.
  Q_GADGET
  QML_VALUE_TYPE(textStyle)
  Q_PROPERTY(QFont font READ font CONSTANT)
  Q_PROPERTY(QColor color READ color CONSTANT)
  Q_PROPERTY(int size READ size CONSTANT)
  Q_PROPERTY(int weight READ weight CONSTANT)

 public:
  // The meta-type system needs a default constructor to create a style before a property value is
  // written into it.
  TextStyle() = default;
  // Explicit, so a spec is never turned into a style by a silent conversion.
  explicit TextStyle(const TextStyleSpec& spec);

  // Built anew on each call from the spec and the families loaded at that time; nothing is cached
  // in the style.
  QFont font() const;
  // The top byte of the stored number is alpha: 0x80FF0000 gives pure red with alpha 128, about
  // half transparent.
  QColor color() const { return QColor::fromRgba(_spec.color); }
  // In pixels, because font() passes it to setPixelSize().
  int size() const { return _spec.size; }
  // The weight as asked for, without a limit. font() clamps it to 100..900, so after
  // withWeight(950) this returns 950 while the font has 900.
  int weight() const { return _spec.weight; }
  // Refers to the member itself, so the reference is valid only as long as this style; copy the
  // spec when the style is a temporary.
  const TextStyleSpec& spec() const { return _spec; }

  // The return type is written with its namespace because moc records type names as text and QML
  // looks the type up by that full name.
  Q_INVOKABLE sonavi::TextStyle withSize(int size) const;
  Q_INVOKABLE sonavi::TextStyle withWeight(int weight) const;
  // Only the colour differs in the result; its font() is built from the same face, size, weight
  // and spacing.
  Q_INVOKABLE sonavi::TextStyle withColor(const QColor& color) const;

  // Also lets Qt's meta-type system compare two styles held in a QVariant by value.
  bool operator==(const TextStyle& other) const;

 private:
  // The whole state of a style. Font and colour are derived from it, so they cannot disagree with
  // the spec.
  TextStyleSpec _spec;
};

// The palette and theme settings for QML: AppTheme.primary, AppTheme.cardRadius...
class QmlAppTheme : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(AppTheme)
  QML_SINGLETON
  Q_PROPERTY(QColor primary READ primary CONSTANT)
  Q_PROPERTY(QColor primaryDark READ primaryDark CONSTANT)
  Q_PROPERTY(QColor primaryLight READ primaryLight CONSTANT)
  Q_PROPERTY(QColor primaryPale READ primaryPale CONSTANT)
  Q_PROPERTY(QColor secondary READ secondary CONSTANT)
  Q_PROPERTY(QColor tertiary READ tertiary CONSTANT)
  Q_PROPERTY(QColor warning READ warning CONSTANT)
  Q_PROPERTY(QColor error READ error CONSTANT)
  Q_PROPERTY(QColor gold READ gold CONSTANT)
  Q_PROPERTY(QColor textPrimary READ textPrimary CONSTANT)
  Q_PROPERTY(QColor textSecondary READ textSecondary CONSTANT)
  Q_PROPERTY(QColor textMuted READ textMuted CONSTANT)
  Q_PROPERTY(QColor border READ border CONSTANT)
  Q_PROPERTY(QColor divider READ divider CONSTANT)
  Q_PROPERTY(QColor background READ background CONSTANT)
  Q_PROPERTY(QColor surface READ surface CONSTANT)
  Q_PROPERTY(int cardRadius READ cardRadius CONSTANT)
  Q_PROPERTY(int dialogRadius READ dialogRadius CONSTANT)
  Q_PROPERTY(int dialogMaxWidth READ dialogMaxWidth CONSTANT)
  Q_PROPERTY(int dialogPadding READ dialogPadding CONSTANT)
  Q_PROPERTY(int inputRadius READ inputRadius CONSTANT)
  Q_PROPERTY(int buttonPaddingH READ buttonPaddingH CONSTANT)
  Q_PROPERTY(int buttonPaddingV READ buttonPaddingV CONSTANT)
  Q_PROPERTY(int raisedButtonRadius READ raisedButtonRadius CONSTANT)
  Q_PROPERTY(int raisedButtonMinHeight READ raisedButtonMinHeight CONSTANT)
  Q_PROPERTY(int themeAnimationMs READ themeAnimationMs CONSTANT)
  Q_PROPERTY(bool iconFontAvailable READ iconFontAvailable CONSTANT)
  Q_PROPERTY(QString iconFamilyFilled READ iconFamilyFilled CONSTANT)
  Q_PROPERTY(QString iconFamilyOutlined READ iconFamilyOutlined CONSTANT)

 public:
  // The QML engine creates the singleton itself, which requires a constructor callable without
  // arguments; the default parent provides that.
  explicit QmlAppTheme(QObject* parent = nullptr);

  // The getters are static, so C++ code can use the same values without an engine or an instance,
  // while the generated property code calls them through the object.
  static QColor primary();
  static QColor primaryDark();
  static QColor primaryLight();
  static QColor primaryPale();
  static QColor secondary();
  static QColor tertiary();
  static QColor warning();
  static QColor error();
  static QColor gold();
  static QColor textPrimary();
  static QColor textSecondary();
  static QColor textMuted();
  static QColor border();
  static QColor divider();
  static QColor background();
  static QColor surface();
  // Plain integers taken from AppTheme; QML applies them directly as item measures.
  static int cardRadius();
  static int dialogRadius();
  static int dialogMaxWidth();
  static int dialogPadding();
  static int inputRadius();
  static int buttonPaddingH();
  static int buttonPaddingV();
  static int raisedButtonRadius();
  static int raisedButtonMinHeight();
  static int themeAnimationMs();
  // To be checked before using iconGlyph(): the glyphs lie in Unicode's private use area, where an
  // ordinary text font has no matching icon. A false result covers the case where just one of the
  // two faces is loaded.
  static bool iconFontAvailable();
  // The family name is returned whether or not the face is loaded, so it says nothing about
  // availability.
  static QString iconFamilyFilled();
  static QString iconFamilyOutlined();

  // The glyph of a Material icon by its name ("library_music"); empty for an
  // unknown name.
  Q_INVOKABLE static QString iconGlyph(const QString& name);
  // The label of a PercentageProgressRing: the whole number part of
  // 100 × progress, then "%" (0.456 gives "45%", 1.2 gives "120%").
  Q_INVOKABLE static QString percentageText(double progress);
  // The share of a ProgressRing's arc: progress limited to 0..1.
  Q_INVOKABLE static double clampProgress(double progress);
};

// The text styles for QML: AppTextStyles.h1.font, AppTextStyles.h1.color...
class QmlAppTextStyles : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(AppTextStyles)
  QML_SINGLETON
  Q_PROPERTY(sonavi::TextStyle displayLarge READ displayLarge CONSTANT)
  Q_PROPERTY(sonavi::TextStyle displayMedium READ displayMedium CONSTANT)
  Q_PROPERTY(sonavi::TextStyle h1 READ h1 CONSTANT)
  Q_PROPERTY(sonavi::TextStyle h2 READ h2 CONSTANT)
  Q_PROPERTY(sonavi::TextStyle h3 READ h3 CONSTANT)
  Q_PROPERTY(sonavi::TextStyle h4 READ h4 CONSTANT)
  Q_PROPERTY(sonavi::TextStyle wordDisplay READ wordDisplay CONSTANT)
  Q_PROPERTY(sonavi::TextStyle sentenceDisplay READ sentenceDisplay CONSTANT)
  Q_PROPERTY(sonavi::TextStyle bodyLarge READ bodyLarge CONSTANT)
  Q_PROPERTY(sonavi::TextStyle bodyMedium READ bodyMedium CONSTANT)
  Q_PROPERTY(sonavi::TextStyle bodySecondary READ bodySecondary CONSTANT)
  Q_PROPERTY(sonavi::TextStyle bodySmall READ bodySmall CONSTANT)
  Q_PROPERTY(sonavi::TextStyle caption READ caption CONSTANT)
  Q_PROPERTY(sonavi::TextStyle captionMuted READ captionMuted CONSTANT)
  Q_PROPERTY(sonavi::TextStyle label READ label CONSTANT)
  Q_PROPERTY(sonavi::TextStyle overline READ overline CONSTANT)
  Q_PROPERTY(sonavi::TextStyle buttonMedium READ buttonMedium CONSTANT)
  Q_PROPERTY(sonavi::TextStyle buttonSmall READ buttonSmall CONSTANT)

 public:
  // Callable without arguments for the same reason as the theme singleton: the engine creates the
  // object.
  explicit QmlAppTextStyles(QObject* parent = nullptr);

  // Each getter wraps a spec in a new TextStyle, so a style derived in QML with withSize() or
  // withColor() leaves the shared definition as it was. A new style needs both a getter here and a
  // Q_PROPERTY above, as QML sees only the property.
  static TextStyle displayLarge() { return TextStyle(AppTextStyles::displayLarge()); }
  static TextStyle displayMedium() { return TextStyle(AppTextStyles::displayMedium()); }
  static TextStyle h1() { return TextStyle(AppTextStyles::h1()); }
  static TextStyle h2() { return TextStyle(AppTextStyles::h2()); }
  static TextStyle h3() { return TextStyle(AppTextStyles::h3()); }
  static TextStyle h4() { return TextStyle(AppTextStyles::h4()); }
  static TextStyle wordDisplay() { return TextStyle(AppTextStyles::wordDisplay()); }
  static TextStyle sentenceDisplay() { return TextStyle(AppTextStyles::sentenceDisplay()); }
  static TextStyle bodyLarge() { return TextStyle(AppTextStyles::bodyLarge()); }
  static TextStyle bodyMedium() { return TextStyle(AppTextStyles::bodyMedium()); }
  static TextStyle bodySecondary() { return TextStyle(AppTextStyles::bodySecondary()); }
  static TextStyle bodySmall() { return TextStyle(AppTextStyles::bodySmall()); }
  static TextStyle caption() { return TextStyle(AppTextStyles::caption()); }
  static TextStyle captionMuted() { return TextStyle(AppTextStyles::captionMuted()); }
  static TextStyle label() { return TextStyle(AppTextStyles::label()); }
  static TextStyle overline() { return TextStyle(AppTextStyles::overline()); }
  static TextStyle buttonMedium() { return TextStyle(AppTextStyles::buttonMedium()); }
  static TextStyle buttonSmall() { return TextStyle(AppTextStyles::buttonSmall()); }
};

}  // namespace sonavi
