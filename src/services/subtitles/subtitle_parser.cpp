/*
 * Reads subtitle and lyrics files and turns their text into timed cues, splitting English from
 * Chinese lines. parseFile loads and decodes the bytes, then parseContent picks a format parser by
 * extension. Each format parser first reduces line breaks to "\n", then walks string views into
 * that normalized text, so the string must outlive the views. Timestamps become milliseconds, with
 * -1 for a malformed one, and a cue is kept only when its start lies before its end. makeEntry
 * copies the viewed lines into the entry, and success turns an empty list into the format's error.
 */
#include "services/subtitles/subtitle_parser.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <vector>

#include "services/subtitles/subtitle_encoding.h"
#include "services/subtitles/subtitle_scan.h"

namespace sonavi {

namespace {

using subtitle_scan::removeDelimited;

// The patterns, compiled once per process. Without Unicode properties \d, \s
// and \w are ASCII only. The rest are scanned by hand (services/subtitle_scan).
const QRegularExpression& subLineRegex() {
  // Expects one trimmed line: "{25}{50}Hi" captures "25", "50" and "Hi". The digit count is
  // unlimited here, so the caller still has to check that the numbers fit 64 bits.
  static const QRegularExpression re(QStringLiteral("^\\{(\\d+)\\}\\{(\\d+)\\}(.*)$"));
  return re;
}
const QRegularExpression& lrcMetadataRegex() {
  // "[ar:Name]" matches, while "[00:12.00]" does not, because the key must consist of letters.
  // That keeps time tags out of the metadata filter.
  static const QRegularExpression re(QStringLiteral("^\\[([a-z]+):.+\\]$"),
                                     QRegularExpression::CaseInsensitiveOption);
  return re;
}

// A whole integer: an optional sign and ASCII digits, within 64 bits.
std::optional<qint64> toInteger(QStringView s) {
  if (s.isEmpty()) return std::nullopt;
  qsizetype i = 0;
  bool negative = false;
  if (s[0] == u'+' || s[0] == u'-') {
    negative = s[0] == u'-';
    i = 1;
  }
  if (i == s.size()) return std::nullopt;
  quint64 value = 0;
  // A negative number may reach 2^63 in magnitude, one more than a positive one.
  const quint64 limit = negative ? quint64(1) << 63 : (quint64(1) << 63) - 1;
  for (; i < s.size(); ++i) {
    const char16_t c = s[i].unicode();
    if (c < u'0' || c > u'9') return std::nullopt;
    const unsigned digit = c - u'0';
    // Tested before the multiplication, so value * 10 + digit can neither pass the limit nor wrap
    // around.
    if (value > (limit - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  // The negation is done on the unsigned value, because 2^63 has no positive qint64 to negate.
  return negative ? qint64(0 - value) : qint64(value);
}

// A fraction of a second written with one, two or three digits, in ms.
double fractionMs(QStringView piece) {
  // Digits that cannot be read count as 0. The number of digits sets the scale: "5" is 500 ms,
  // "05" is 50 ms and "005" is 5 ms.
  const double value = double(toInteger(piece).value_or(0));
  if (piece.size() == 1) return value * 100;
  if (piece.size() == 2) return value * 10;
  return value;
}

QString normalizeLineBreaks(const QString& content) {
  if (!content.contains(u'\r')) return content;
  QString s = content;
  // The pairs must go first: replacing single "\r" before them would turn every "\r\n" into two
  // breaks, and the blank lines this makes would separate a cue from its own text.
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(u'\r', u'\n');
  return s;
}

// Calls f(line) for every line of s split at "\n"; stops when f returns false.
template <typename F>
void forEachLine(QStringView s, F&& f) {
  // The second argument of f is the offset where the next line begins, or s.size() on the last
  // line. "a\nb" gives ("a", 2) and ("b", 3). Text that ends in "\n" yields one more, empty line,
  // and empty text yields a single empty line.
  qsizetype from = 0;
  while (true) {
    const qsizetype nl = s.indexOf(u'\n', from);
    const QStringView line = s.mid(from, (nl < 0 ? s.size() : nl) - from);
    if (!f(line, nl < 0 ? s.size() : nl + 1)) return;
    if (nl < 0) return;
    from = nl + 1;
  }
}

// Whether s holds a character of the CJK Unified Ideographs block
// (U+4E00..U+9FFF), the class [\x{4e00}-\x{9fff}]. The block lies in the
// first plane, so one UTF-16 unit is one character here. A plain range test:
// a regular expression match per cue line took over a quarter of the time of
// parsing a bilingual file.
bool hasChinese(QStringView s) {
  for (QChar c : s) {
    if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
  }
  return false;
}

QString joinLines(const std::vector<QStringView>& lines) {
  // The text lengths plus one break between neighbours, so the appends below fit the reserved
  // space.
  qsizetype size = lines.empty() ? 0 : qsizetype(lines.size()) - 1;
  for (QStringView l : lines) size += l.size();
  QString out;
  out.reserve(size);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out.append(u'\n');
    out.append(lines[i]);
  }
  return out;
}

// _detectBilingual over lines already split (none holds a "\n").
SubtitleEntry makeEntry(double start, double end, const std::vector<QStringView>& lines) {
  SubtitleEntry e;
  e.startTime = start;
  e.endTime = end;
  // The split needs at least one line on either side; otherwise the whole cue stays in text, even
  // when it is all Chinese. A line mixing both languages counts as Chinese. "Hello", "你好", "Bye"
  // gives the text "Hello\nBye" and the translation "你好".
  if (lines.size() > 1) {
    std::vector<QStringView> english, chinese;
    for (QStringView l : lines) (hasChinese(l) ? chinese : english).push_back(l);
    if (!english.empty() && !chinese.empty()) {
      e.text = joinLines(english);
      e.translation = joinLines(chinese);
      return e;
    }
  }
  e.text = joinLines(lines);
  return e;
}

SubtitleParseResult success(QList<SubtitleEntry> entries, const char* emptyText) {
  // Keeps the rule that a result without an error has at least one entry.
  if (entries.isEmpty()) return SubtitleParseResult::failure(QString::fromUtf8(emptyText));
  SubtitleParseResult r;
  r.entries = std::move(entries);
  return r;
}

// Runs one format parser; any failure becomes the format's failure text.
template <typename F>
SubtitleParseResult guarded(const char* failurePrefix, F&& parse) {
  // The format parsers run their whole body in here, so an exception such as a failed allocation
  // ends as a failure result instead of reaching the caller of parseContent.
  try {
    return parse();
  } catch (const std::exception& e) {
    return SubtitleParseResult::failure(QString::fromUtf8(failurePrefix) + QString::fromLocal8Bit(e.what()));
  } catch (...) {
    return SubtitleParseResult::failure(QString::fromUtf8(failurePrefix) + QStringLiteral("未知错误"));
  }
}

// The cue blocks of SRT and of a VTT body: blocks separated by blank lines,
// each with a timing line and the cue's text after it. A block may hold more
// than one cue when the blank lines between them are missing: every timing
// line starts a cue, and a number line just before it (the cue's index)
// belongs to that cue, so no cue takes the text of the cues after it.
QList<SubtitleEntry> parseCueBlocks(QStringView content, bool stripTags) {
  // The three vectors are scratch space shared by the lambdas below: block fills lines for one
  // block, and cue reads a range of it.
  QList<SubtitleEntry> entries;
  std::vector<QStringView> lines;
  std::vector<QStringView> cueLines;
  std::vector<QString> stripped;
  // Adds the cue whose text is lines[from, to), a range that may be empty.
  const auto cue = [&](double start, double end, std::size_t from, std::size_t to) {
    // Also drops a cue whose timestamp was malformed, as that arrives here as -1.
    if (start < 0 || end < 0 || !(start < end)) return;
    cueLines.clear();
    stripped.clear();
    for (std::size_t k = from; k < to; ++k)
      if (!lines[k].isEmpty()) cueLines.push_back(lines[k]);
    if (stripTags) {
      stripped.reserve(cueLines.size());
      std::vector<QStringView> kept;
      for (QStringView l : cueLines) {
        QString s = SubtitleParser::_stripVttTags(l);
        if (!s.isEmpty()) stripped.push_back(std::move(s));
      }
      // Views are taken once stripped is complete, since they point into its strings. They stay
      // valid until the next cue clears it, and makeEntry has copied the text by then.
      for (const QString& s : stripped) kept.push_back(s);
      cueLines.swap(kept);
    }
    if (cueLines.empty()) return;
    entries.append(makeEntry(start, end, cueLines));
  };
  const auto block = [&](QStringView raw) {
    const QStringView b = raw.trimmed();
    if (b.isEmpty()) return;  // only blank lines
    lines.clear();
    forEachLine(b, [&](QStringView line, qsizetype) {
      lines.push_back(line.trimmed());
      return true;
    });
    // These describe the cue that is still open, meaning the last timing line seen. Its text range
    // is known only when the next timing line or the end of the block is reached. Lines above the
    // first timing line fall in no range, and a block with no timing line adds nothing.
    double start = -1, end = -1;
    std::optional<std::size_t> textFrom;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const QStringView t = lines[k];
      if (!t.contains(QLatin1String("-->"))) continue;  // cannot hold a timing
      const std::optional<subtitle_scan::SrtTiming> timing = subtitle_scan::srtTimingLine(t);
      if (!timing) continue;
      if (textFrom) {
        const bool indexLine = k > *textFrom && toInteger(lines[k - 1]).has_value();
        cue(start, end, *textFrom, indexLine ? k - 1 : k);
      }
      // Only the two spans are read, so anything after the second time on the line, such as VTT
      // cue settings, is ignored. Minutes or seconds of 60 and above give -1; the cue is dropped
      // later, but it still takes its own text lines, so these do not join the cue before.
      start = SubtitleParser::_parseSrtTimestamp(t.sliced(timing->start.start, timing->start.length));
      end = SubtitleParser::_parseSrtTimestamp(t.sliced(timing->end.start, timing->end.length));
      textFrom = k + 1;
    }
    if (textFrom) cue(start, end, *textFrom, lines.size());
  };
  qsizetype from = 0;
  // A separator covers at least two line breaks, so from moves on in every round. The text after
  // the last separator is a block too and is handled after the loop.
  while (const std::optional<subtitle_scan::Span> separator = subtitle_scan::nextBlankLines(content, from)) {
    block(content.mid(from, separator->start - from));
    from = separator->start + separator->length;
  }
  block(content.mid(from));
  return entries;
}

// _splitSsaDialogue into views: the first n - 1 comma-separated pieces
// trimmed, the last one the untrimmed rest (or, when commas run out, trimmed).
void splitSsaDialogue(QStringView s, qsizetype n, std::vector<QStringView>& pieces) {
  // With n = 3, "a, b, c, d" gives "a", "b" and " c, d", so commas inside the last field survive.
  // When commas run out there are fewer than n pieces, which is how the caller recognizes an
  // incomplete line.
  pieces.clear();
  qsizetype from = 0;
  for (qsizetype i = 0; i < n - 1; ++i) {
    const qsizetype comma = s.indexOf(u',', from);
    if (comma < 0) {
      pieces.push_back(s.mid(from).trimmed());
      return;
    }
    pieces.push_back(s.mid(from, comma - from).trimmed());
    from = comma + 1;
  }
  pieces.push_back(s.mid(from));
}

// Real-number text as written in a frame-rate line ("23.976", "25").
std::optional<double> toReal(QStringView s) {
  bool ok = false;
  const double v = s.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

QString realText(double v) {
  // Whole numbers get a ".0", so 1500 prints as "1500.0". The bound of 1e15 keeps the cast to
  // qint64 in range.
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15) {
    return QString::number(qint64(v)) + QStringLiteral(".0");
  }
  char buf[64];
  // Writes the shortest digits that read back as the same double, so 23.976 stays "23.976".
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return QString::fromLatin1(buf, r.ptr - buf);
}

}  // namespace

QString SubtitleEntry::toString() const {
  QString s = QStringLiteral("SubtitleEntry(") + realText(startTime) + u'-' + realText(endTime) + QStringLiteral(": ") + text;
  if (translation) s += QStringLiteral(" / ") + *translation;
  return s + u')';
}

SubtitleParseResult SubtitleParseResult::failure(const QString& text) {
  SubtitleParseResult r;
  r.error = text;
  return r;
}

// The path is taken by value, so the coroutine frame holds its own copy. Nothing is awaited in the
// body: reading and parsing run in one go on the thread that executes it.
QCoro::Task<SubtitleParseResult> SubtitleParser::parseFile(QString path) {
  try {
    const QFileInfo info(path);
    // A directory gets the same error as a missing file, and both are reported before the
    // extension is looked at.
    if (!info.exists() || info.isDir()) {
      co_return SubtitleParseResult::failure(QStringLiteral("文件不存在: ") + path);
    }
    const std::optional<QString> extension = _extractExtension(path);
    if (!extension) co_return SubtitleParseResult::failure(QStringLiteral("无法识别的文件扩展名"));
    if (!info.isFile()) {
      // A device or a pipe would never end or never answer.
      co_return SubtitleParseResult::failure(QStringLiteral("读取文件失败: 不是普通文件"));
    }
    QString text;
    {
      QFile file(path);
      QByteArray bytes;
      bool read = file.open(QIODevice::ReadOnly);
      if (read) {
        bytes = file.readAll();
        // readAll returns whatever it got before an error, so the file's error state has to be
        // asked to tell a partial read from a full one.
        read = file.error() == QFileDevice::NoError;
      }
      if (read) {
        try {
          text = decodeSubtitleBytes(bytes);
        } catch (const std::bad_alloc&) {
          // Running out of memory is no sign of a wrong encoding, so it skips the Latin-1 attempt
          // and goes to the outer handler. This clause must stand before the std::exception one,
          // which would catch it as well.
          throw;
        } catch (const std::exception&) {
          read = false;
        }
      }
      // Reached after a failed open or read as well as after a failed decode. If the file itself
      // is the trouble, the second attempt supplies the error text.
      if (!read) {
        // Second attempt, taking the bytes as Latin-1 text.
        QFile again(path);
        if (!again.open(QIODevice::ReadOnly)) {
          co_return SubtitleParseResult::failure(QStringLiteral("读取文件失败: ") + again.errorString());
        }
        bytes = again.readAll();
        if (again.error() != QFileDevice::NoError) {
          co_return SubtitleParseResult::failure(QStringLiteral("读取文件失败: ") + again.errorString());
        }
        // Latin-1 maps every byte to one character, so this conversion cannot reject the bytes.
        text = QString::fromLatin1(bytes);
      }
    }
    co_return parseContent(text, *extension);
  } catch (const std::exception& e) {
    co_return SubtitleParseResult::failure(QStringLiteral("读取文件失败: ") + QString::fromLocal8Bit(e.what()));
  } catch (...) {
    co_return SubtitleParseResult::failure(QStringLiteral("读取文件失败: 未知错误"));
  }
}

SubtitleParseResult SubtitleParser::parseContent(const QString& content, const QString& extension) {
  // Comes before the format choice, so blank content reports that it is empty even when the
  // extension is unsupported.
  if (QStringView(content).trimmed().isEmpty()) return SubtitleParseResult::failure(QStringLiteral("字幕文件内容为空"));
  const QString ext = extension.toLower();
  if (ext == u"srt") return _parseSrt(content);
  if (ext == u"vtt") return _parseVtt(content);
  if (ext == u"ssa" || ext == u"ass") return _parseSsa(content);
  if (ext == u"sub") return _parseSub(content);
  if (ext == u"lrc") return _parseLrc(content);
  // Shows the extension as the caller wrote it, not the lowercased copy used for matching.
  return SubtitleParseResult::failure(QStringLiteral("不支持的字幕格式: .") + extension);
}

std::optional<QString> SubtitleParser::_extractExtension(const QString& path) {
  // The search is not limited to the file name: "a.b/readme" gives "b/readme", which parseContent
  // then rejects as an unsupported format.
  const qsizetype dot = path.lastIndexOf(u'.');
  if (dot < 0 || dot == path.size() - 1) return std::nullopt;
  return path.mid(dot + 1).toLower();
}

SubtitleParseResult SubtitleParser::_parseSrt(const QString& content) {
  return guarded("SRT 解析失败: ", [&] {
    // Owns the characters that parseCueBlocks looks at. The entries hold copies of their text, so
    // it may go when the lambda returns.
    const QString c = normalizeLineBreaks(content);
    return success(parseCueBlocks(c, false), "未能从 SRT 文件中解析到有效字幕条目");
  });
}

SubtitleParseResult SubtitleParser::_parseVtt(const QString& content) {
  return guarded("VTT 解析失败: ", [&] {
    const QString c = normalizeLineBreaks(content);
    // Lines before the one starting with "WEBVTT" are skipped, and the header then runs to the
    // first blank line. The body begins right after that line: in "WEBVTT\n\n00:01..." the blank
    // line starts at 7, so bodyFrom becomes 8.
    enum { LookingForHeader, InHeader, Done } state = LookingForHeader;
    qsizetype bodyFrom = c.size();
    forEachLine(c, [&](QStringView line, qsizetype next) {
      const QStringView t = line.trimmed();
      if (state == LookingForHeader) {
        if (t.startsWith(QLatin1String("WEBVTT"))) state = InHeader;
        return true;
      }
      if (t.isEmpty()) {
        state = Done;
        bodyFrom = next;
        return false;
      }
      return true;
    });
    if (state == LookingForHeader) {
      return SubtitleParseResult::failure(QStringLiteral("无效的 VTT 文件: 缺少 WEBVTT 头部"));
    }
    const QStringView body = QStringView(c).mid(bodyFrom);
    // Still being in the header means the text ended before a blank line, so there is no body to
    // parse.
    if (state != Done || body.trimmed().isEmpty()) {
      return SubtitleParseResult::failure(QStringLiteral("VTT 文件内容为空"));
    }
    return success(parseCueBlocks(body, true), "未能从 VTT 文件中解析到有效字幕条目");
  });
}

SubtitleParseResult SubtitleParser::_parseSsa(const QString& content) {
  return guarded("SSA/ASS 解析失败: ", [&] {
    const QString c = normalizeLineBreaks(content);
    QList<SubtitleEntry> entries;
    bool inEvents = false;
    // Where the start, end and text values are among the field names.
    qsizetype fieldCount = 0, startField = -1, endField = -1, textField = -1;
    std::vector<QStringView> values;
    std::vector<QStringView> cueLines;
    forEachLine(c, [&](QStringView raw, qsizetype) {
      const QStringView line = raw.trimmed();
      if (line.startsWith(u'[')) {
        // The name is matched with exact case, unlike the line prefixes below. Sections ahead of
        // it are passed over.
        if (line == u"[Events]") {
          inEvents = true;
          return true;
        }
        return !inEvents;  // another section after the events ends the parsing
      }
      if (!inEvents) return true;
      if (line.startsWith(QLatin1String("format:"), Qt::CaseInsensitive)) {
        fieldCount = 0;
        startField = endField = textField = -1;
        // The 7 skips "format:". "Start, End, Style, Text" sets start 0, end 1, text 3 and a
        // fieldCount of 4, so a Dialogue line is cut into four pieces and the text keeps its
        // commas.
        for (QStringView name : line.mid(7).split(u',')) {
          // A name given twice names its last place.
          const QString n = name.trimmed().toString().toLower();
          if (n == u"start") startField = fieldCount;
          else if (n == u"end") endField = fieldCount;
          else if (n == u"text") textField = fieldCount;
          ++fieldCount;
        }
        return true;
      }
      if (fieldCount == 0 || !line.startsWith(QLatin1String("dialogue:"), Qt::CaseInsensitive)) return true;
      splitSsaDialogue(line.mid(9), fieldCount, values);
      // Must precede the indexing below: the field positions are less than fieldCount, so a full
      // set of pieces makes them valid.
      if (qsizetype(values.size()) < fieldCount) return true;
      if (startField < 0 || endField < 0 || textField < 0) return true;
      const QStringView startText = values[startField], endText = values[endField], rawText = values[textField];
      if (startText.isEmpty() || endText.isEmpty() || rawText.isEmpty()) return true;
      const double s = _parseSsaTimestamp(startText);
      const double e = _parseSsaTimestamp(endText);
      if (s < 0 || e < 0 || !(s < e)) return true;
      QString text;
      QStringView t = rawText;
      // t is the current state of the text, viewing either the file's content or the local string
      // text. Since cueLines views the same characters, text has to live until makeEntry has
      // copied them.
      if (t.contains(u'\\')) {
        text = subtitle_scan::replaceSsaLineBreaks(t);
        t = text;
      }
      // "{\i1}Hi\NYou" has become two lines by now; dropping the braces with their content leaves
      // "Hi" and "You".
      if (t.contains(u'{')) {
        text = removeDelimited(t, u'{', u'}');
        t = text;
      }
      cueLines.clear();
      forEachLine(t, [&](QStringView l, qsizetype) {
        const QStringView trimmed = l.trimmed();
        if (!trimmed.isEmpty()) cueLines.push_back(trimmed);
        return true;
      });
      if (!cueLines.empty()) entries.append(makeEntry(s, e, cueLines));
      return true;
    });
    return success(std::move(entries), "未能从 SSA/ASS 文件中解析到有效字幕条目");
  });
}

SubtitleParseResult SubtitleParser::_parseSub(const QString& content) {
  return guarded("SUB 解析失败: ", [&] {
    const QString c = normalizeLineBreaks(content);
    QList<SubtitleEntry> entries;
    // The rate in use until a "{1}{1}" line gives another one. It is changed while reading, so a
    // new rate applies to the lines after it and not to cues already added.
    double frameRate = 23.976;
    std::vector<QStringView> cueLines;
    forEachLine(c, [&](QStringView raw, qsizetype) {
      const QStringView line = raw.trimmed();
      if (line.isEmpty() || !line.startsWith(u'{')) return true;
      const QRegularExpressionMatch m = subLineRegex().match(line);
      if (!m.hasMatch()) return true;
      const std::optional<qint64> startFrame = toInteger(m.capturedView(1));
      const std::optional<qint64> endFrame = toInteger(m.capturedView(2));
      // The pattern lets through digits only, so a missing value here means the number exceeds 64
      // bits.
      if (!startFrame || !endFrame) return true;
      const QStringView text = m.capturedView(3).trimmed();
      // Such a line is never a cue, even when its text is no usable rate; in that case the
      // previous rate stays.
      if (*startFrame == 1 && *endFrame == 1) {
        const std::optional<double> rate = toReal(text);
        if (rate && *rate > 0) frameRate = *rate;
        return true;
      }
      if (text.isEmpty()) return true;
      // Frames to milliseconds: at a rate of 25, "{25}{50}" runs from 1000 to 2000. Rounding
      // happens before the comparison below, so two frames that land on the same millisecond make
      // no cue.
      const double start = std::round(double(*startFrame) * 1000 / frameRate);
      const double end = std::round(double(*endFrame) * 1000 / frameRate);
      // A vanishingly small frame rate would put the cue at infinity.
      if (!(start < end) || !std::isfinite(end)) return true;
      // "|" is the line break inside a cue of this format. The string must outlive cueLines, which
      // views it.
      const QString joined = text.toString().replace(u'|', u'\n');
      cueLines.clear();
      forEachLine(joined, [&](QStringView l, qsizetype) {
        const QStringView t = l.trimmed();
        if (!t.isEmpty()) cueLines.push_back(t);
        return true;
      });
      if (!cueLines.empty()) entries.append(makeEntry(start, end, cueLines));
      return true;
    });
    return success(std::move(entries), "未能从 SUB 文件中解析到有效字幕条目");
  });
}

SubtitleParseResult SubtitleParser::_parseLrc(const QString& content) {
  return guarded("LRC 解析失败: ", [&] {
    const QString c = normalizeLineBreaks(content);
    double offset = 0;
    // Looked up in the whole text before the line pass, so the tag works wherever it stands. A
    // number beyond 64 bits counts as 0.
    if (const std::optional<QStringView> number = subtitle_scan::lrcOffset(c)) {
      offset = double(toInteger(*number).value_or(0));
    }
    struct Pair {
      double time;
      QString text;
    };
    // One pair for each usable time tag. "[00:10.00][00:50.00]La" gives two pairs with the text
    // "La", at 10000 and 50000 before the offset.
    std::vector<Pair> pairs;
    forEachLine(c, [&](QStringView raw, qsizetype) {
      const QStringView line = raw.trimmed();
      if (line.isEmpty()) return true;
      if (line.startsWith(u'[') && line.endsWith(u']') && lrcMetadataRegex().match(line).hasMatch()) return true;
      // Tags are found anywhere in the line, not just at its start.
      const std::vector<subtitle_scan::Span> tags = subtitle_scan::lrcTimeTags(line);
      if (tags.empty()) return true;
      // The line without its time tags, built in one pass.
      QString text;
      text.reserve(line.size());
      qsizetype from = 0;
      for (const auto& tag : tags) {
        text.append(line.mid(from, tag.start - from));
        from = tag.start + tag.length;
      }
      text.append(line.mid(from));
      text = std::move(text).trimmed();
      // A tag without text makes no pair, so the cue before it runs on to the next time that has
      // text.
      if (text.isEmpty()) return true;
      for (const auto& tag : tags) {
        // The span includes both brackets, hence + 1 and - 2.
        const double t = _parseLrcTimestamp(line.mid(tag.start + 1, tag.length - 2));
        // The malformed mark is tested before the offset is added, since the sum could be -1 for a
        // valid tag.
        if (t != -1) pairs.push_back({offset + t, text});
      }
      return true;
    });
    // The sort must be stable: the grouping below joins texts of equal time in the order they have
    // here, which is meant to be file order.
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.time < b.time; });
    QList<SubtitleEntry> entries;
    // Pairs that share a time are one cue: a bilingual file often gives the
    // English line and its Chinese line the same time tag, each on its own
    // line. Their texts join in file order, a repeated text only once.
    std::vector<QStringView> cueLines;
    // Holds views into the texts of pairs, which no longer changes once it is sorted.
    QSet<QStringView> seen;
    // [i, j) is a run of pairs with the same time. The cue ends where the next run starts, and the
    // last one lasts 3000 ms: times 1000, 1000, 4000 give cues 1000 to 4000 and 4000 to 7000.
    for (size_t i = 0; i < pairs.size();) {
      size_t j = i + 1;
      while (j < pairs.size() && pairs[j].time == pairs[i].time) ++j;
      const double start = pairs[i].time;
      const double end = j < pairs.size() ? pairs[j].time : start + 3000;
      if (start < end) {
        cueLines.clear();
        seen.clear();
        for (size_t k = i; k < j; ++k) {
          const QStringView t = pairs[k].text;
          if (j - i == 1 || !seen.contains(t)) {
            seen.insert(t);
            cueLines.push_back(t);
          }
        }
        entries.append(makeEntry(start, end, cueLines));
      }
      i = j;
    }
    return success(std::move(entries), "LRC 文件中没有有效的时间标签或文本");
  });
}

double SubtitleParser::_parseSrtTimestamp(QStringView t) {
  t = t.trimmed();
  QStringView parts[4];
  int count = 0;
  qsizetype from = 0;
  // Runs one step past the last character to close the final piece. The three separators are
  // interchangeable here, so comma and dot fractions both work; a fifth piece makes the time
  // malformed.
  for (qsizetype i = 0; i <= t.size(); ++i) {
    if (i == t.size() || t[i] == u':' || t[i] == u',' || t[i] == u'.') {
      if (count == 4) return -1;
      parts[count++] = t.mid(from, i - from);
      from = i + 1;
    }
  }
  if (count != 4) return -1;
  // The hours may have any number of digits: a recording of more than 99
  // hours keeps its later cues.
  const std::optional<qint64> h = toInteger(parts[0]);
  if (!h) return -1;
  const double hours = double(*h);
  const std::optional<qint64> m = toInteger(parts[1]);
  const std::optional<qint64> s = toInteger(parts[2]);
  if (!m || !s) return -1;
  if (*m >= 60 || *s >= 60) return -1;
  // Summed as doubles because a huge hour count times 3600000 would overflow 64 bits. "01:02:03,4"
  // gives 3600000 + 120000 + 3000 + 400 = 3723400.
  return hours * 3600000 + double(*m) * 60000 + double(*s) * 1000 + fractionMs(parts[3]);
}

double SubtitleParser::_parseSsaTimestamp(QStringView t) {
  QStringView parts[4];
  if (!subtitle_scan::ssaTimestamp(t.trimmed(), parts)) return -1;
  const std::optional<qint64> h = toInteger(parts[0]);
  if (!h) return -1;  // more hours than any clock holds
  // Dereferenced unchecked because ssaTimestamp has accepted just two digits for each of these
  // parts. The hours may have more digits and can overflow, so they are checked above.
  const qint64 min = *toInteger(parts[1]);
  const qint64 sec = *toInteger(parts[2]);
  const qint64 cs = *toInteger(parts[3]);
  if (min >= 60 || sec >= 60) return -1;
  // The last part counts hundredths of a second: "0:00:01.50" gives 1000 + 50 * 10 = 1500.
  return double(*h) * 3600000 + double(min) * 60000 + double(sec) * 1000 + double(cs) * 10;
}

double SubtitleParser::_parseLrcTimestamp(QStringView t) {
  const qsizetype colon = t.indexOf(u':');
  // Needs exactly one colon, so a form with hours is malformed here. Minutes have no upper limit,
  // while seconds must stay below 60.
  if (colon < 0 || t.indexOf(u':', colon + 1) >= 0) return -1;
  const std::optional<qint64> minutes = toInteger(t.left(colon));
  if (!minutes) return -1;
  const QStringView rest = t.mid(colon + 1);
  const qsizetype dot = rest.indexOf(u'.');
  const std::optional<qint64> seconds = toInteger(dot < 0 ? rest : rest.left(dot));
  if (!seconds) return -1;
  if (*seconds >= 60) return -1;
  double fraction = 0;
  if (dot >= 0) {
    // A second dot ends the fraction and the rest is ignored. "01:02.5" gives 60000 + 2000 + 500 =
    // 62500.
    const qsizetype nextDot = rest.indexOf(u'.', dot + 1);
    fraction = fractionMs(rest.mid(dot + 1, (nextDot < 0 ? rest.size() : nextDot) - dot - 1));
  }
  return double(*minutes) * 60000 + double(*seconds) * 1000 + fraction;
}

QStringList SubtitleParser::_splitSsaDialogue(QStringView s, int n) {
  std::vector<QStringView> pieces;
  // Does the split on views, then copies the pieces, so the result does not depend on s staying
  // alive.
  splitSsaDialogue(s, n, pieces);
  QStringList out;
  for (QStringView p : pieces) out.append(p.toString());
  return out;
}

QString SubtitleParser::_stripVttTags(QStringView line) {
  if (!line.contains(u'<')) return line.trimmed().toString();
  // "<b>Hi</b> there" becomes "Hi there". A "<" with no ">" after it is kept as text.
  return removeDelimited(line, u'<', u'>').trimmed();
}

std::pair<QString, std::optional<QString>> SubtitleParser::_detectBilingual(const QString& text) {
  // The same rule as in makeEntry, applied to text already joined. Text with no Chinese or no line
  // break comes back unchanged.
  if (!hasChinese(text) || !text.contains(u'\n')) return {text, std::nullopt};
  QStringList english, chinese;
  // An empty line has no Chinese and so counts as English here. The format parsers drop empty
  // lines before they call makeEntry, so the case does not arise there.
  for (QStringView line : QStringView(text).split(u'\n')) (hasChinese(line) ? chinese : english).append(line.toString());
  if (english.isEmpty() || chinese.isEmpty()) return {text, std::nullopt};
  return {english.join(u'\n'), chinese.join(u'\n')};
}

}  // namespace sonavi
