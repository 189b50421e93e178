#include "screens/player/dictation/dictation_check.h"

#include <algorithm>

namespace sonavi {

namespace {

bool splitsWords(QChar c) {
  if (c.isSpace()) return true;
  switch (c.unicode()) {
    case u'-':
    case u'\u2010':  // hyphen
    case u'\u2011':  // non-breaking hyphen
    case u'\u2013':  // en dash
    case u'\u2014':  // em dash
    case u'/':
      return true;
    default:
      return false;
  }
}

QChar straightApostrophe(QChar c) {
  switch (c.unicode()) {
    case u'\u2018':
    case u'\u2019':
    case u'\u02BC':
    case u'`':
    case u'\u00B4':
      return QLatin1Char('\'');
    default:
      return c;
  }
}

QString kindName(DictationPiece::Kind kind) {
  switch (kind) {
    case DictationPiece::Kind::right: return QStringLiteral("right");
    case DictationPiece::Kind::missing: return QStringLiteral("missing");
    case DictationPiece::Kind::wrong: return QStringLiteral("wrong");
    case DictationPiece::Kind::extra: return QStringLiteral("extra");
  }
  return {};
}

}  // namespace

QVariantList dictationPiecesForView(const DictationResult& result) {
  QVariantList list;
  for (const DictationPiece& p : result.pieces) {
    const bool typed = p.kind == DictationPiece::Kind::wrong || p.kind == DictationPiece::Kind::extra;
    list.append(QVariantMap{{QStringLiteral("text"), typed ? p.heard : p.expected},
                            {QStringLiteral("kind"), kindName(p.kind)},
                            {QStringLiteral("expected"), p.expected}});
  }
  return list;
}

double DictationResult::shareRight() const {
  if (wordCount == 0) return pieces.empty() ? 1.0 : 0.0;
  return static_cast<double>(rightCount) / wordCount;
}

QString dictationKey(const QString& word) {
  qsizetype first = 0;
  qsizetype last = word.size();
  while (first < last && !word.at(first).isLetterOrNumber()) ++first;
  while (last > first && !word.at(last - 1).isLetterOrNumber()) --last;
  QString key;
  key.reserve(last - first);
  for (qsizetype i = first; i < last; ++i) key.append(straightApostrophe(word.at(i)));
  return key.toLower();
}

std::vector<QString> dictationWords(const QString& text) {
  std::vector<QString> words;
  QString current;
  auto finish = [&] {
    if (!dictationKey(current).isEmpty()) words.push_back(current);
    current.clear();
  };
  for (QChar c : text) {
    if (splitsWords(c)) {
      finish();
    } else {
      current.append(c);
    }
  }
  finish();
  return words;
}

DictationResult checkDictation(const QString& sentence, const QString& answer) {
  const std::vector<QString> expected = dictationWords(sentence);
  const std::vector<QString> heard = dictationWords(answer);
  std::vector<QString> expectedKeys, heardKeys;
  for (const QString& w : expected) expectedKeys.push_back(dictationKey(w));
  for (const QString& w : heard) heardKeys.push_back(dictationKey(w));

  // A wrong word costs more than a missing or an extra one but less than
  // both, so "the the cat" for "the cat" shows an extra word, not a wrong
  // one, and "twenty" for "25" one wrong word, not a missing and an extra.
  constexpr int kMissingOrExtra = 2;
  constexpr int kWrong = 3;
  // cost[i][j]: the least cost of lining up the sentence's words from i on
  // with the typed words from j on.
  const std::size_t n = expected.size();
  const std::size_t m = heard.size();
  std::vector<std::vector<int>> cost(n + 1, std::vector<int>(m + 1, 0));
  for (std::size_t i = 0; i <= n; ++i) cost[i][m] = static_cast<int>(n - i) * kMissingOrExtra;
  for (std::size_t j = 0; j <= m; ++j) cost[n][j] = static_cast<int>(m - j) * kMissingOrExtra;
  auto pairCost = [&](std::size_t i, std::size_t j) { return expectedKeys[i] == heardKeys[j] ? 0 : kWrong; };
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      cost[i][j] = std::min({cost[i + 1][j + 1] + pairCost(i, j), cost[i + 1][j] + kMissingOrExtra,
                             cost[i][j + 1] + kMissingOrExtra});
    }
  }

  // Walked from the start, so that of equal line-ups the one that pairs
  // words earlier shows: a pair first, then a missing word, then an extra.
  DictationResult result;
  result.wordCount = static_cast<int>(n);
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && cost[i][j] == cost[i + 1][j + 1] + pairCost(i, j)) {
      const bool same = pairCost(i, j) == 0;
      result.pieces.push_back({same ? DictationPiece::Kind::right : DictationPiece::Kind::wrong, expected[i], heard[j]});
      if (same) ++result.rightCount;
      ++i;
      ++j;
    } else if (i < n && cost[i][j] == cost[i + 1][j] + kMissingOrExtra) {
      result.pieces.push_back({DictationPiece::Kind::missing, expected[i], {}});
      ++i;
    } else {
      result.pieces.push_back({DictationPiece::Kind::extra, {}, heard[j]});
      ++j;
    }
  }
  return result;
}

}  // namespace sonavi
