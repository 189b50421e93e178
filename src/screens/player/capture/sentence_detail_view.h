#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

namespace sonavi {

// One piece of a sentence as the detail view shows it: the text as written
// (punctuation included) and the word a tap adds, empty when the piece is
// not tappable.
struct SentenceWordPiece {
  QString text;
  QString word;
  bool operator==(const SentenceWordPiece&) const = default;
};

// Splits a sentence at every run of whitespace and cleans each piece to the
// word a tap captures: everything but ASCII letters, digits, underscores,
// apostrophes and hyphens is removed ("don't," gives "don't", "(Hello)"
// gives "Hello", "café" gives "caf", a lone em dash gives nothing).
QList<SentenceWordPiece> splitSentenceWords(const QString& text);
// The pieces as the view binds them: maps of "text" and "word".
QVariantList sentenceWordPiecesVariant(const QString& text);

}  // namespace sonavi
