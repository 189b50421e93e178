#include "services/subtitles/subtitle_scan.h"

namespace sonavi::subtitle_scan {

namespace {

// Compares code units because QChar::isDigit would also accept the digits of other scripts.
bool isDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

// Length of the run of ASCII digits starting at i.
qsizetype digitRun(QStringView s, qsizetype i) {
  qsizetype n = 0;
  while (i + n < s.size() && isDigit(s[i + n])) ++n;
  return n;
}

// The length of a time tag starting with the '[' at i, or 0.
qsizetype lrcTimeTagAt(QStringView s, qsizetype i) {
  qsizetype p = i + 1;
  // \d{1,2}: a run of three digits or more cannot be followed by ':'.
  const qsizetype minutes = digitRun(s, p);
  if (minutes < 1 || minutes > 2) return 0;
  p += minutes;
  if (p >= s.size() || s[p] != u':') return 0;
  ++p;
  if (digitRun(s, p) != 2) return 0;  // \d{2} followed by '.' or ']', never a third digit
  p += 2;
  if (p < s.size() && s[p] == u'.') {
    const qsizetype fraction = digitRun(s, p + 1);
    if (fraction < 1 || fraction > 3) return 0;
    p += 1 + fraction;
  }
  if (p >= s.size() || s[p] != u']') return 0;
  // p stands on the closing bracket, so the length counts both brackets: "[01:23.45]" at i = 0
  // ends with p = 9 and gives 10.
  return p + 1 - i;
}

}  // namespace

std::vector<Span> lrcTimeTags(QStringView line) {
  std::vector<Span> tags;
  qsizetype from = 0;
  while (true) {
    const qsizetype open = line.indexOf(u'[', from);
    if (open < 0) break;
    if (const qsizetype length = lrcTimeTagAt(line, open)) {
      tags.push_back({open, length});
      from = open + length;
    } else {
      // Moves on by one character only, so that "[[01:02]" still yields the tag that starts at
      // index 1.
      from = open + 1;
    }
  }
  return tags;
}

std::optional<QStringView> lrcOffset(QStringView content) {
  static constexpr QStringView kOpen = u"[offset:";
  qsizetype from = 0;
  while (true) {
    const qsizetype at = content.indexOf(kOpen, from);
    if (at < 0) return std::nullopt;
    const qsizetype numberStart = at + kOpen.size();
    qsizetype p = numberStart;
    if (p < content.size() && content[p] == u'-') ++p;
    const qsizetype digits = digitRun(content, p);
    if (digits > 0 && p + digits < content.size() && content[p + digits] == u']') {
      // The view keeps the minus sign: "[offset:-500]" gives "-500".
      return content.mid(numberStart, p + digits - numberStart);
    }
    from = at + 1;
  }
}

bool ssaTimestamp(QStringView t, QStringView parts[4]) {
  // The length test must come before the fixed indexes into rest, which reach up to 8.
  // "0:01:02.50" has one hour digit and 10 characters, so it passes.
  const qsizetype hours = digitRun(t, 0);
  // Hours, then exactly ":dd:dd.dd" to the end.
  if (hours == 0 || t.size() != hours + 9) return false;
  const QStringView rest = t.mid(hours);
  if (rest[0] != u':' || rest[3] != u':' || rest[6] != u'.') return false;
  for (qsizetype i : {1, 2, 4, 5, 7, 8}) {
    if (!isDigit(rest[i])) return false;
  }
  parts[0] = t.left(hours);
  parts[1] = rest.mid(1, 2);
  parts[2] = rest.mid(4, 2);
  parts[3] = rest.mid(7, 2);
  return true;
}

QString replaceSsaLineBreaks(QStringView s) {
  QString out;
  out.reserve(s.size());
  qsizetype from = 0;
  for (qsizetype i = s.indexOf(u'\\'); i >= 0 && i + 1 < s.size(); i = s.indexOf(u'\\', i)) {
    if (s[i + 1] == u'N' || s[i + 1] == u'n') {
      out.append(s.mid(from, i - from)).append(u'\n');
      i += 2;
      from = i;
    } else {
      // Steps over the backslash alone, since the next character may itself be a backslash that
      // starts a line break.
      ++i;
    }
  }
  out.append(s.mid(from));
  return out;
}

QString removeDelimited(QStringView s, char16_t open, char16_t close) {
  QString out;
  out.reserve(s.size());
  qsizetype from = 0;
  while (true) {
    const qsizetype o = s.indexOf(QChar(open), from);
    const qsizetype c = o < 0 ? -1 : s.indexOf(QChar(close), o + 1);
    if (c < 0) break;  // no later opening character has a closing one either
    out.append(s.mid(from, o - from));
    // An opening character inside a match goes with it: "a<b<c>d" becomes "ad".
    from = c + 1;
  }
  out.append(s.mid(from));
  return out;
}


namespace {


// The white space of "\s" without Unicode properties: tab, line feed,
// vertical tab, form feed, carriage return and space.
bool isAsciiSpace(QChar c) {
  const char16_t u = c.unicode();
  return u == u' ' || (u >= u'\t' && u <= u'\r');
}

// One "\d+:\d{2}:\d{2}[,.]\d{1,3}" at t[i], the fraction as long as it can
// be (up to three digits): the end of the match, or -1.
qsizetype srtTimestampAt(QStringView t, qsizetype i) {
  const qsizetype n = t.size();
  qsizetype j = i;
  while (j < n && isDigit(t[j])) ++j;
  if (j == i) return -1;
  for (int pair = 0; pair < 2; ++pair) {
    if (j + 2 >= n || t[j] != u':' || !isDigit(t[j + 1]) || !isDigit(t[j + 2])) return -1;
    j += 3;
  }
  if (j >= n || (t[j] != u',' && t[j] != u'.')) return -1;
  ++j;
  const qsizetype fraction = j;
  while (j < n && j - fraction < 3 && isDigit(t[j])) ++j;
  return j == fraction ? -1 : j;
}

// "\s" with Unicode properties: the ASCII white space, the next line
// control (U+0085) and every separator (space, line and paragraph
// separators of any script).
bool isUnicodeSpace(QChar c) {
  const char16_t u = c.unicode();
  if (u < 0x80) return isAsciiSpace(c);
  if (u == 0x85) return true;
  switch (c.category()) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<SrtTiming> srtTimingLine(QStringView t) {
  const qsizetype n = t.size();
  for (qsizetype i = 0; i < n; ++i) {
    // A match starting inside a run of digits also starts at the run's
    // first digit, which is further left.
    if (!isDigit(t[i]) || (i > 0 && isDigit(t[i - 1]))) continue;
    const qsizetype firstEnd = srtTimestampAt(t, i);
    if (firstEnd < 0) continue;
    // A shorter fraction would leave a digit before the arrow: no match.
    qsizetype j = firstEnd;
    while (j < n && isAsciiSpace(t[j])) ++j;
    if (!t.sliced(j).startsWith(QLatin1String("-->"))) continue;
    j += 3;
    while (j < n && isAsciiSpace(t[j])) ++j;
    // The second time's hours begin right here: all the digits of the run.
    const qsizetype secondEnd = j < n ? srtTimestampAt(t, j) : -1;
    if (secondEnd >= 0) return SrtTiming{{i, firstEnd - i}, {j, secondEnd - j}};
  }
  return std::nullopt;
}

std::optional<Span> nextBlankLines(QStringView s, qsizetype from) {
  const qsizetype n = s.size();
  qsizetype i = s.indexOf(u'\n', from);
  while (i >= 0) {
    qsizetype lastBreak = -1;
    qsizetype j = i + 1;
    for (; j < n && isUnicodeSpace(s[j]); ++j) {
      if (s[j] == u'\n') lastBreak = j;
    }
    if (lastBreak >= 0) return Span{i, lastBreak + 1 - i};
    i = j < n ? s.indexOf(u'\n', j) : -1;
  }
  return std::nullopt;
}

}  // namespace sonavi::subtitle_scan
