#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <utility>

namespace sonavi {

// One timed cue of a subtitle or lyrics file. Times are milliseconds;
// endTime is always greater than startTime.
struct SubtitleEntry {
  double startTime = 0;
  double endTime = 0;
  // The English text, lines joined with "\n" (all of the cue's text when the
  // cue is not bilingual).
  QString text;
  // The Chinese lines of a bilingual cue joined with "\n".
  std::optional<QString> translation;

  // "SubtitleEntry(1500.0-2250.0: Hello / 你好)"
  QString toString() const;
  bool operator==(const SubtitleEntry&) const = default;
};

// Entries in file order (LRC: by time) and no error, or no entries and the
// Chinese error text. A successful result has at least one entry.
struct SubtitleParseResult {
  QList<SubtitleEntry> entries;
  std::optional<QString> error;

  static SubtitleParseResult failure(const QString& text);
};

// Turns SubRip, WebVTT, SSA/ASS, MicroDVD and LRC files into timed,
// optionally bilingual entries. Never throws: every failure is a result with
// its error text.
class SubtitleParser {
 public:
  // Reads the file (UTF-8, UTF-16 with a byte order mark, or GB18030) and
  // parses it by the extension after the last "." of the path.
  static QCoro::Task<SubtitleParseResult> parseFile(QString path);
  // Parses text already in memory; extension without the dot.
  static SubtitleParseResult parseContent(const QString& content, const QString& extension);

  // The steps below are public so that tests can pin each one down.

  // Text after the last "." of the whole path, lowercased; absent when the
  // path has no "." or ends with one.
  static std::optional<QString> _extractExtension(const QString& path);

  static SubtitleParseResult _parseSrt(const QString& content);
  static SubtitleParseResult _parseVtt(const QString& content);
  static SubtitleParseResult _parseSsa(const QString& content);
  static SubtitleParseResult _parseSub(const QString& content);
  static SubtitleParseResult _parseLrc(const QString& content);

  // Milliseconds, or -1 when the time is malformed.
  static double _parseSrtTimestamp(QStringView t);
  static double _parseSsaTimestamp(QStringView t);
  static double _parseLrcTimestamp(QStringView t);

  // Splits at the first n - 1 commas; the last piece keeps the rest untrimmed.
  static QStringList _splitSsaDialogue(QStringView s, int n);
  // Removes every <...> tag and trims.
  static QString _stripVttTags(QStringView line);
  // (English text, Chinese text) of a cue; the Chinese part is absent unless
  // the cue has both English and Chinese lines.
  static std::pair<QString, std::optional<QString>> _detectBilingual(const QString& text);
};

}  // namespace sonavi
