/*
 * Cleans a name in a fixed sequence: refused characters are swapped one for one, a name of dots
 * alone is replaced whole, trailing dots and spaces are masked, and the device name test runs
 * last, on the text already cleaned.
 */
#include "utils/path_component.h"

#include <QRegularExpression>
#include <algorithm>

namespace sonavi {

namespace {

bool isRefused(QChar c) {
  switch (c.unicode()) {
    case '/': case '\\': case ':': case '?': case '*': case '<': case '>': case '|': case '"':
      return true;
    default:
      return c.category() == QChar::Other_Control;
  }
}

// The part before the first dot names the device: "nul.mp3" is NUL too.
bool isDeviceName(const QString& name) {
  static const QRegularExpression device(QStringLiteral("^(con|prn|aux|nul|com[1-9]|lpt[1-9])$"),
                                         QRegularExpression::CaseInsensitiveOption);
  return device.match(name.section(QLatin1Char('.'), 0, 0)).hasMatch();
}

}  // namespace

QString safePathComponent(const QString& name) {
  QString safe;
  safe.reserve(name.size() + 1);
  for (const QChar c : name) safe.append(isRefused(c) ? QLatin1Char('_') : c);

  // all_of holds for an empty range, so an empty name enters this branch too and max gives it one
  // underscore.
  const bool onlyDots = std::all_of(safe.cbegin(), safe.cend(), [](QChar c) { return c == QLatin1Char('.'); });
  if (onlyDots) return QString(std::max<qsizetype>(safe.size(), 1), QLatin1Char('_'));

  for (qsizetype i = safe.size() - 1; i >= 0 && (safe[i] == QLatin1Char('.') || safe[i] == QLatin1Char(' ')); --i) {
    safe[i] = QLatin1Char('_');
  }
  // Testing after the masking matters: "nul." is already "nul_" here and needs no prefix, while
  // "nul.mp3" becomes "_nul.mp3".
  if (isDeviceName(safe)) safe.prepend(QLatin1Char('_'));
  return safe;
}

}  // namespace sonavi
