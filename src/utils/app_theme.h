#pragma once

#include <cstdint>

namespace sonavi {

// The one light look of the application: the palette (ARGB, fully opaque)
// and the shape settings of the standard controls. The QML side reads these
// through the AppTheme singleton; nothing else writes colour values.
namespace AppColors {
inline constexpr std::uint32_t primary = 0xFF58CC02;        // accent green
inline constexpr std::uint32_t primaryDark = 0xFF4CAD01;    // primary button under the pointer
inline constexpr std::uint32_t primaryLight = 0xFFD7FFB8;   // pale green backgrounds
inline constexpr std::uint32_t primaryPale = 0xFFEEFFCE;    // selected tab background
inline constexpr std::uint32_t secondary = 0xFF1CB0F6;      // blue
inline constexpr std::uint32_t tertiary = 0xFF5856D6;       // purple
inline constexpr std::uint32_t warning = 0xFFFF9600;        // orange
inline constexpr std::uint32_t error = 0xFFFF4B4B;          // red
inline constexpr std::uint32_t gold = 0xFFFFC800;           // experience and celebration
inline constexpr std::uint32_t textPrimary = 0xFF3C3C3C;
inline constexpr std::uint32_t textSecondary = 0xFF777777;
inline constexpr std::uint32_t textMuted = 0xFFAFAFAF;
inline constexpr std::uint32_t border = 0xFFE5E5E5;
inline constexpr std::uint32_t divider = 0xFFF0F0F0;
inline constexpr std::uint32_t background = 0xFFF7F7F7;
inline constexpr std::uint32_t surface = 0xFFFFFFFF;
inline constexpr std::uint32_t black = 0xFF000000;
inline constexpr std::uint32_t white = 0xFFFFFFFF;
}  // namespace AppColors

// Shape settings of AppTheme.lightTheme.
struct LightTheme {
  int cardRadius = 16;
  int cardBorderWidth = 1;
  int dialogRadius = 16;
  int dialogMaxWidth = 400;
  int dialogPadding = 24;
  int inputRadius = 12;
  int inputBorderWidth = 2;
  int inputPaddingH = 16;
  int inputPaddingV = 18;
  int raisedButtonRadius = 28;
  int raisedButtonMinHeight = 56;
  int buttonPaddingH = 24;
  int buttonPaddingV = 16;
  int dividerThickness = 1;
  int themeAnimationMs = 200;
};

struct AppTheme {
  static const LightTheme& lightTheme();
};

}  // namespace sonavi
