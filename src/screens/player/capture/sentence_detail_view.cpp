#include "screens/player/capture/sentence_detail_view.h"

#include <QRegularExpression>
#include <QVariantMap>

namespace sonavi {

QList<SentenceWordPiece> splitSentenceWords(const QString& text) {
  static const QRegularExpression whitespace(QStringLiteral("(\\s+)"));
  // Without Unicode properties \w is ASCII only, so "é" is dropped as well.
  static const QRegularExpression notWord(QStringLiteral("[^\\w'-]"));
  QList<SentenceWordPiece> pieces;
  for (const QString& piece : text.split(whitespace, Qt::SkipEmptyParts)) {
    QString word = piece;
    // Typographic apostrophes are apostrophes: "We’re" is "We're", not "Were".
    word.replace(QChar(0x2019), QLatin1Char('\'')).replace(QChar(0x2018), QLatin1Char('\''));
    word.remove(notWord);
    pieces.append(SentenceWordPiece{piece, word.trimmed()});
  }
  return pieces;
}

QVariantList sentenceWordPiecesVariant(const QString& text) {
  QVariantList list;
  for (const SentenceWordPiece& piece : splitSentenceWords(text)) {
    list.append(QVariantMap{{QStringLiteral("text"), piece.text}, {QStringLiteral("word"), piece.word}});
  }
  return list;
}

}  // namespace sonavi
