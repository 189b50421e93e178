#pragma once

#include <QString>
#include <optional>

namespace sonavi {

// How the player drills a folder's sentences, kept per folder on this device.
// All off is plain playback ("正常").
struct TrainingModes {
  static constexpr int kMaxRepeats = 10;
  static constexpr int kEndless = 0;
  // The fastest speed the player offers; an endless ladder stays there.
  static constexpr double kFastestLadderSpeed = 2.0;

  // Stops at the end of every sentence until the learner goes on.
  bool autoPause = false;
  // With autoPause: goes on by itself after this many times the sentence's
  // length (0.5, 1, 1.5 or 2); 0 waits for the learner.
  double gapFactor = 0;
  // Plays each sentence this many times (1 to 10) before the next; kEndless
  // repeats it until the learner moves on.
  int repeats = 1;
  // With repeats: the first pass at this speed, each later pass one step
  // faster (0.75 by 0.15: 0.75, 0.9, 1.05), whatever speed the learner
  // chose, up to kFastestLadderSpeed.
  std::optional<double> ladderStart;
  double ladderStep = 0.1;
  // Hides the English text, the translation, until the sentence was heard.
  bool hideEnglish = false;
  bool hideChinese = false;
  // After its passes a sentence waits for the learner to type what was
  // heard; its English shows once the answer was checked or shown.
  bool dictation = false;

  bool operator==(const TrainingModes&) const = default;

  bool isNormal() const { return *this == TrainingModes{}; }
  // Whether playback goes sentence by sentence instead of straight through.
  bool drivesSentences() const { return autoPause || repeats != 1 || dictation; }
  // Whether the text waits to be heard.
  bool blind() const { return hideEnglish || hideChinese; }

  // The speed of pass (1-based): the ladder's step, or the chosen speed without a ladder.
  double speedOfPass(int pass, double chosenSpeed) const;

  // A short text for the settings record; decode() reads what encode()
  // wrote and gives the plain modes for anything else.
  QString encode() const;
  static TrainingModes decode(const QString& text);
  // The bar's short summary: "正常", or "自动暂停 · 3 遍 · 盲听 · 听写".
  QString summary() const;
};

}  // namespace sonavi
