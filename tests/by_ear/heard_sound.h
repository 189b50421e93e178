#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace sonavi::test {

// What a stretch of captured sound (16 kHz mono s16le, as SinkCapture gives
// it) holds: the sounds in it, each with where it starts, how long it lasts,
// its pitch and whether that pitch is steady (a sine tone) or not (speech).
struct HeardSound {
  double startMs = 0;
  double lengthMs = 0;
  double hz = 0;        // from the zero crossings over the whole sound
  double steady = 0;    // share of 40 ms windows whose pitch is within 3 % of hz
  bool isTone(double expectedHz) const { return steady > 0.8 && std::abs(hz - expectedHz) < expectedHz * 0.03; }
};

namespace detail {

inline double sampleAt(const QByteArray& raw, qsizetype i) {
  return qFromLittleEndian<qint16>(raw.constData() + 2 * i) / 32768.0;
}

// Pitch of samples [from, to) by their zero crossings (a sine crosses twice
// a period), timed from the first crossing to the last so that where the
// stretch starts in a period does not count.
inline double crossingHz(const QByteArray& raw, qsizetype from, qsizetype to) {
  if (to - from < 2) return 0;
  int crossings = 0;
  qsizetype first = -1;
  qsizetype last = -1;
  bool positive = sampleAt(raw, from) >= 0;
  for (qsizetype i = from + 1; i < to; ++i) {
    const bool p = sampleAt(raw, i) >= 0;
    if (p != positive) {
      ++crossings;
      if (first < 0) first = i;
      last = i;
    }
    positive = p;
  }
  if (crossings < 3 || last <= first) return 0;
  return (crossings - 1) / 2.0 / (static_cast<double>(last - first) / 16000.0);
}

}  // namespace detail

// The sounds in captured samples: 10 ms windows louder than `level` (RMS of
// full scale), joined across quiet of less than `joinMs` (a time-stretched
// tone dips now and then), dropping sounds shorter than 80 ms.
inline std::vector<HeardSound> heardSounds(const QByteArray& raw, double level = 0.02, double joinMs = 120) {
  constexpr qsizetype kWindow = 160;  // 10 ms
  const qsizetype windows = raw.size() / 2 / kWindow;
  std::vector<std::pair<qsizetype, qsizetype>> spans;  // in windows, [first, last]
  for (qsizetype w = 0; w < windows; ++w) {
    double sum = 0;
    for (qsizetype i = w * kWindow; i < (w + 1) * kWindow; ++i) sum += detail::sampleAt(raw, i) * detail::sampleAt(raw, i);
    if (std::sqrt(sum / kWindow) <= level) continue;
    if (!spans.empty() && (w - spans.back().second) * 10.0 <= joinMs) spans.back().second = w;
    else spans.emplace_back(w, w);
  }
  std::vector<HeardSound> sounds;
  for (const auto& [first, last] : spans) {
    const qsizetype from = first * kWindow;
    const qsizetype to = (last + 1) * kWindow;
    HeardSound s;
    s.startMs = static_cast<double>(from) / 16.0;
    s.lengthMs = static_cast<double>(to - from) / 16.0;
    if (s.lengthMs < 80) continue;
    s.hz = detail::crossingHz(raw, from, to);
    int windowsIn = 0;
    int steadyWindows = 0;
    for (qsizetype at = from; at + 640 <= to; at += 640) {
      ++windowsIn;
      if (std::abs(detail::crossingHz(raw, at, at + 640) - s.hz) < s.hz * 0.03) ++steadyWindows;
    }
    s.steady = windowsIn == 0 ? 0 : static_cast<double>(steadyWindows) / windowsIn;
    sounds.push_back(s);
  }
  return sounds;
}

// "at 1.23 s: 1.50 s of 440 Hz (steady 98 %)" for each sound, for failure messages.
inline std::string describe(const std::vector<HeardSound>& sounds) {
  QStringList lines;
  for (const auto& s : sounds) {
    lines << QStringLiteral("at %1 s: %2 s of %3 Hz (steady %4 %)")
                 .arg(s.startMs / 1000, 0, 'f', 2)
                 .arg(s.lengthMs / 1000, 0, 'f', 3)
                 .arg(s.hz, 0, 'f', 0)
                 .arg(s.steady * 100, 0, 'f', 0);
  }
  return lines.isEmpty() ? std::string("nothing was heard") : lines.join(QLatin1Char('\n')).toStdString();
}

}  // namespace sonavi::test
