#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace sonavi {

// The two typefaces of the application.
enum class TypeFace { Fredoka, Nunito };

// One named text style: face, size in logical pixels, weight (100..900),
// colour (ARGB) and letter spacing in logical pixels.
struct TextStyleSpec {
  TypeFace face = TypeFace::Nunito;
  int size = 16;
  int weight = 400;
  std::uint32_t color = 0xFF3C3C3C;
  double letterSpacing = 0.0;
};

// The text styles screens use directly. Each accessor returns a new value.
struct AppTextStyles {
  static TextStyleSpec displayLarge();
  static TextStyleSpec displayMedium();
  static TextStyleSpec h1();
  static TextStyleSpec h2();
  static TextStyleSpec h3();
  static TextStyleSpec h4();
  static TextStyleSpec wordDisplay();
  static TextStyleSpec sentenceDisplay();
  static TextStyleSpec bodyLarge();
  static TextStyleSpec bodyMedium();
  static TextStyleSpec bodySecondary();
  static TextStyleSpec bodySmall();
  static TextStyleSpec caption();
  static TextStyleSpec captionMuted();
  static TextStyleSpec label();
  static TextStyleSpec overline();
  static TextStyleSpec buttonMedium();
  static TextStyleSpec buttonSmall();

  // Every style with its name, in the order above.
  static const std::vector<std::pair<QString, TextStyleSpec>>& all();
};

}  // namespace sonavi
