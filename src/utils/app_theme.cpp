/*
 * Hands out one shared, read-only LightTheme, built on the first call.
 */
#include "utils/app_theme.h"

namespace sonavi {

const LightTheme& AppTheme::lightTheme() {
  static const LightTheme theme;
  return theme;
}

}  // namespace sonavi
