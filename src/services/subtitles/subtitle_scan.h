#pragma once

#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

// Hand-written scanners for the subtitle parser's hottest patterns. Each one
// finds exactly what the regular expression named beside it finds; they exist
// because a QRegularExpression match costs a few thousand instructions and
// these run several times per cue, and because two of the patterns take
// quadratic time on long lines that open and never close.
namespace sonavi::subtitle_scan {

struct Span {
  qsizetype start;
  qsizetype length;
  bool operator==(const Span&) const = default;
};

// Every match, left to right, of "\[(\d{1,2}:\d{2}(?:\.\d{1,3})?)\]".
// Each span covers the brackets too.
std::vector<Span> lrcTimeTags(QStringView line);

// The number of the first match of "\[offset:(-?\d+)\]", as its text.
std::optional<QStringView> lrcOffset(QStringView content);

// Whether t matches "^(\d+):(\d{2}):(\d{2})\.(\d{2})$"; the four groups go to parts.
bool ssaTimestamp(QStringView t, QStringView parts[4]);

// s with every match of "\\[Nn]" replaced by a line break.
QString replaceSsaLineBreaks(QStringView s);

// s without every match of "<[^>]*>" (open '<', close '>') or of
// "\{[^}]*\}" (open '{', close '}').
QString removeDelimited(QStringView s, char16_t open, char16_t close);

// The two times of the first match of
// "(\d+:\d{2}:\d{2}[,.]\d{1,3})\s*-->\s*(\d+:\d{2}:\d{2}[,.]\d{1,3})" (ASCII
// digits and white space), the SRT timing line. The hours take any number
// of digits: a file of more than 99 hours keeps its later cues.
struct SrtTiming {
  Span start;
  Span end;
  bool operator==(const SrtTiming&) const = default;
};
std::optional<SrtTiming> srtTimingLine(QStringView line);

// The first match from `from` on of "\n\s*\n" with Unicode white space
// (U+3000, U+00A0, ...): a line break, the white space after it up to its
// last line break. It separates the cue blocks of SRT and VTT.
std::optional<Span> nextBlankLines(QStringView s, qsizetype from);

}  // namespace sonavi::subtitle_scan
