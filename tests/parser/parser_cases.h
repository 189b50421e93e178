/*
 * Shared by the parser tests: a table row pairs a file's content with the cues it must give, and
 * two checks compare a parse result with them. A result is either entries without an error or an
 * error without entries, and each check tests both sides.
 */
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <ostream>
#include <vector>

#include "services/subtitles/subtitle_parser.h"

namespace sonavi::test {

// One expected entry; translation nullptr means absent.
struct Cue {
  double start;
  double end;
  const char* text;
  const char* translation = nullptr;
};

// One file's content and the entries it must give, in order.
struct ParseCase {
  const char* name;
  const char* extension;
  const char* content;  // UTF-8
  std::vector<Cue> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
inline void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

inline void expectEntries(const SubtitleParseResult& result, const std::vector<Cue>& expected) {
  // The message is evaluated only on failure, when an error does exist to dereference. A failed
  // ASSERT leaves this helper, not the calling test.
  ASSERT_FALSE(result.error.has_value()) << result.error->toStdString();
  ASSERT_EQ(result.entries.size(), qsizetype(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    const SubtitleEntry& e = result.entries[qsizetype(i)];
    // Exact comparison of doubles: the expected times are whole milliseconds.
    EXPECT_EQ(e.startTime, expected[i].start);
    EXPECT_EQ(e.endTime, expected[i].end);
    EXPECT_EQ(e.text.toStdString(), expected[i].text);
    if (expected[i].translation) {
      ASSERT_TRUE(e.translation.has_value());
      EXPECT_EQ(e.translation->toStdString(), expected[i].translation);
    } else {
      EXPECT_FALSE(e.translation.has_value()) << e.translation->toStdString();
    }
  }
}

inline void expectError(const SubtitleParseResult& result, const QString& error) {
  EXPECT_TRUE(result.entries.isEmpty());
  ASSERT_TRUE(result.error.has_value());
  EXPECT_EQ(result.error->toStdString(), error.toStdString());
}

}  // namespace sonavi::test
