#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace sonavi {

// The text of a subtitle file's bytes:
// - a UTF-8 byte order mark is dropped and the rest decoded as UTF-8;
// - a UTF-16 byte order mark (FF FE or FE FF) decodes the rest as UTF-16 of
//   that byte order;
// - valid UTF-8 decodes as UTF-8;
// - bytes that are not valid UTF-8 but decode without any error as GB18030
//   (which covers GBK and GB2312) decode as GB18030 when they look like
//   Chinese text (looksLikeGbChinese), and as Windows-1252 otherwise;
// - anything else decodes as UTF-8 with U+FFFD for each malformed sequence
//   when it holds at least one well-formed multi-byte UTF-8 sequence (a UTF-8
//   file with a damaged byte), and as Windows-1252 when it holds none.
// A byte order mark that survives decoding (GB18030 has one of its own) is
// dropped as well.
QString decodeSubtitleBytes(const QByteArray& bytes);

// Whether bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF, no torn sequence at the end).
bool isValidUtf8(QByteArrayView bytes);

// Whether bytes hold at least one well-formed multi-byte UTF-8 sequence.
bool hasUtf8Sequence(QByteArrayView bytes);

// Strict GB18030 decoding: absent when any byte sequence is invalid or torn.
std::optional<QString> decodeGb18030(const QByteArray& bytes);

// Whether the non-ASCII bytes look like Chinese in GB18030: at least three
// in four of them form either a two-byte character with both bytes at 0xA1
// or above (the common Chinese characters) or a four-byte GB18030 sequence.
// A Western file's lone 0x80..0x9F byte before ASCII does not.
bool looksLikeGbChinese(QByteArrayView bytes);

// Windows-1252 (the Western code page): Latin-1 with the 0x80..0x9F row of
// quotes, dashes and symbols.
QString decodeWindows1252(QByteArrayView bytes);

// UTF-16 decoding of the given byte order; an unpaired surrogate or a torn
// last byte becomes U+FFFD.
QString decodeUtf16(const QByteArray& bytes, bool bigEndian);

}  // namespace sonavi
