#include "services/subtitles/subtitle_encoding.h"

#include <QStringDecoder>
#include <QtGlobal>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <iconv.h>
#endif

namespace sonavi {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

#ifndef Q_OS_WIN

// The UTF-16 of QString's own storage.
constexpr const char* kNativeUtf16 = Q_BYTE_ORDER == Q_BIG_ENDIAN ? "UTF-16BE" : "UTF-16LE";

class Converter {
 public:
  explicit Converter(const char* from) : _cd(iconv_open(kNativeUtf16, from)) {}
  ~Converter() {
    if (valid()) iconv_close(_cd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool valid() const { return _cd != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return _cd; }

 private:
  iconv_t _cd;
};

#endif

}  // namespace

std::optional<QString> decodeGb18030(const QByteArray& bytes) {
  if (bytes.isEmpty()) return QString();
#ifdef Q_OS_WIN
  // Code page 54936 is GB18030.
  const int units = MultiByteToWideChar(54936, MB_ERR_INVALID_CHARS, bytes.constData(), int(bytes.size()), nullptr, 0);
  if (units <= 0) return std::nullopt;
  QString out(units, Qt::Uninitialized);
  if (MultiByteToWideChar(54936, MB_ERR_INVALID_CHARS, bytes.constData(), int(bytes.size()),
                          reinterpret_cast<wchar_t*>(out.data()), units) != units) {
    return std::nullopt;
  }
  return out;
#else
  Converter cd("GB18030");
  if (!cd.valid()) return std::nullopt;
  // One or two input bytes give one UTF-16 unit, four give at most two.
  QString out(bytes.size() + 2, Qt::Uninitialized);
  char* in = const_cast<char*>(bytes.constData());
  size_t inLeft = static_cast<size_t>(bytes.size());
  char* outPtr = reinterpret_cast<char*>(out.data());
  size_t outLeft = static_cast<size_t>(out.size()) * 2;
  if (iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) {
    return std::nullopt;
  }
  out.resize((reinterpret_cast<char16_t*>(outPtr) - reinterpret_cast<const char16_t*>(out.constData())));
  return out;
#endif
}

QString decodeUtf16(const QByteArray& bytes, bool bigEndian) {
#ifdef Q_OS_WIN
  QStringDecoder decoder(bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE,
                         QStringConverter::Flag::Stateless);
  return decoder.decode(bytes);
#else
  Converter cd(bigEndian ? "UTF-16BE" : "UTF-16LE");
  if (!cd.valid()) throw std::runtime_error("UTF-16 转换不可用");
  // Every two input bytes give at most one unit; a torn tail gives one more.
  QString out(bytes.size() / 2 + 2, Qt::Uninitialized);
  char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
  char* in = const_cast<char*>(bytes.constData());
  size_t inLeft = static_cast<size_t>(bytes.size());
  char* outPtr = reinterpret_cast<char*>(begin);
  size_t outLeft = static_cast<size_t>(out.size()) * 2;
  while (inLeft > 0) {
    if (iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)) break;
    const int error = errno;
    if (error != EILSEQ && error != EINVAL) throw std::runtime_error("UTF-16 转换失败");
    // An unpaired surrogate (EILSEQ) is skipped unit by unit; a torn end
    // (EINVAL) is the last thing in the file.
    *reinterpret_cast<char16_t*>(outPtr) = kReplacement;
    outPtr += 2;
    outLeft -= 2;
    if (error == EINVAL) break;
    const size_t skip = inLeft < 2 ? inLeft : 2;
    in += skip;
    inLeft -= skip;
  }
  out.resize(reinterpret_cast<char16_t*>(outPtr) - begin);
  return out;
#endif
}

bool isValidUtf8(QByteArrayView bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = p + bytes.size();
  while (p < end) {
    // Eight ASCII bytes at a time.
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if (word & 0x8080808080808080ULL) break;
      p += 8;
    }
    if (p == end) break;
    const unsigned char b = *p;
    if (b < 0x80) {
      ++p;
      continue;
    }
    // Well-formed sequences: no overlong forms, no surrogates, nothing above U+10FFFF.
    int length;
    unsigned char low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (end - p < length) return false;
    if (p[1] < low || p[1] > high) return false;
    for (int i = 2; i < length; ++i) {
      if (p[i] < 0x80 || p[i] > 0xBF) return false;
    }
    p += length;
  }
  return true;
}

bool hasUtf8Sequence(QByteArrayView bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = p + bytes.size();
  for (; p < end; ++p) {
    if (*p < 0xC2 || *p > 0xF4) continue;
    const int length = *p <= 0xDF ? 2 : *p <= 0xEF ? 3 : 4;
    if (end - p < length) return false;
    if (isValidUtf8(QByteArrayView(reinterpret_cast<const char*>(p), length))) return true;
  }
  return false;
}

bool looksLikeGbChinese(QByteArrayView bytes) {
  const auto at = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
  const auto isDigit = [](unsigned char b) { return b >= 0x30 && b <= 0x39; };
  qsizetype chinese = 0;
  qsizetype other = 0;
  for (qsizetype i = 0; i < bytes.size();) {
    const unsigned char lead = at(i);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    if (i + 3 < bytes.size() && lead >= 0x81 && lead <= 0xFE && isDigit(at(i + 1)) && at(i + 2) >= 0x81 &&
        isDigit(at(i + 3))) {
      ++chinese;  // a four-byte GB18030 sequence: never plausible as a Western text
      i += 4;
    } else if (i + 1 < bytes.size() && lead >= 0xA1 && at(i + 1) >= 0xA1) {
      ++chinese;  // the two-byte form of the common Chinese characters
      i += 2;
    } else {
      ++other;  // a lone byte, or a pair whose trail is ASCII or below 0xA1
      i += (i + 1 < bytes.size() && at(i + 1) >= 0x40) ? 2 : 1;
    }
  }
  return chinese > 0 && other * 4 <= chinese + other;
}

QString decodeWindows1252(QByteArrayView bytes) {
  // 0x80..0x9F; the five undefined bytes keep their C1 control code points.
  static const char16_t high[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  QString text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    text.append(b >= 0x80 && b <= 0x9F ? QChar(high[b - 0x80]) : QChar(b));
  }
  return text;
}

QString decodeSubtitleBytes(const QByteArray& bytes) {
  const auto u = [&](int i) { return static_cast<unsigned char>(bytes[i]); };
  QString text;
  if (bytes.size() >= 3 && u(0) == 0xEF && u(1) == 0xBB && u(2) == 0xBF) {
    return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
  }
  if (bytes.size() >= 2 && ((u(0) == 0xFF && u(1) == 0xFE) || (u(0) == 0xFE && u(1) == 0xFF))) {
    text = decodeUtf16(bytes.mid(2), u(0) == 0xFE);
  } else {
    // One decoding pass tells valid UTF-8 apart; a GB18030 file usually
    // shows itself in its first bytes already and skips that pass.
    qsizetype head = std::min<qsizetype>(bytes.size(), 4096);
    // Cut the head at a character boundary, not inside a sequence.
    for (int back = 0; head < bytes.size() && back < 3 && (u(int(head)) & 0xC0) == 0x80; ++back) --head;
    QString utf8Text;
    if (isValidUtf8(QByteArrayView(bytes).first(head))) {
      QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
      utf8Text = utf8.decode(bytes);
      if (!utf8.hasError()) return utf8Text;
    } else {
      utf8Text = QString::fromUtf8(bytes);
    }
    std::optional<QString> gb = decodeGb18030(bytes);
    // Neither decoding takes every byte. A file with well-formed UTF-8
    // sequences is UTF-8 with a damaged byte (U+FFFD there); without any it
    // is a Western file, and every byte means something in Windows-1252.
    if (!gb) return hasUtf8Sequence(bytes) ? utf8Text : decodeWindows1252(bytes);
    // Almost any byte string decodes as GB18030; a Western file ("It\x92s")
    // would come out as made-up Chinese. Only Chinese-looking bytes stay GB18030.
    if (!looksLikeGbChinese(bytes)) return decodeWindows1252(bytes);
    text = std::move(*gb);
  }
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  return text;
}

}  // namespace sonavi
