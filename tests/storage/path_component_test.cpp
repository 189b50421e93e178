// Names used as one path component, the same on every system.
#include <gtest/gtest.h>

#include "utils/path_component.h"

namespace sonavi {
namespace {

TEST(SafePathComponent, KeepsSafeNamesAndRepairsWhatAnySystemRefuses) {
  const std::pair<const char*, const char*> cases[] = {
      // Already safe: unchanged.
      {"lesson1.mp3", "lesson1.mp3"},
      {"第一课 Unit 1.mp3", "第一课 Unit 1.mp3"},
      {".hidden", ".hidden"},
      {"console.mp3", "console.mp3"},
      {"com10", "com10"},
      {"lpt", "lpt"},
      {"Unit %1", "Unit %1"},
      // Separators, drive colons and parent references.
      {"../x.mp3", ".._x.mp3"},
      {"a\\b/c", "a_b_c"},
      {"C:evil", "C_evil"},
      // Only dots, or nothing.
      {"..", "__"},
      {".", "_"},
      {"", "_"},
      // Characters Windows refuses, and control characters.
      {"what?.mp3", "what_.mp3"},
      {"a*b<c>d|e\"f", "a_b_c_d_e_f"},
      {"tab\there", "tab_here"},
      // Trailing dots and spaces Windows would drop.
      {"Unit 1.", "Unit 1_"},
      {"notes ", "notes_"},
      {"end. .", "end___"},
      // Device names, in any case, with or without an extension.
      {"CON", "_CON"},
      {"prn", "_prn"},
      {"Aux.mp3", "_Aux.mp3"},
      {"nul.tar.gz", "_nul.tar.gz"},
      {"COM1", "_COM1"},
      {"com9.wav", "_com9.wav"},
      {"LPT1", "_LPT1"},
      {"lpt9.txt", "_lpt9.txt"},
      {"con.", "con_"},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(safePathComponent(QString::fromUtf8(name)), QString::fromUtf8(expected)) << name;
  }
}

}  // namespace
}  // namespace sonavi
