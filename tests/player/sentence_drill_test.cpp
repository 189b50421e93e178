/*
 * Checks the sentence drill as a plain state machine, with no player and no clock, and the
 * training modes that steer it. Each call on the drill (start, pass ended, go on, replay) returns
 * an action saying what should happen next, which the tests turn into short text and compare as a
 * sequence. Modes are set before a start, because they decide the speed, the number of passes and
 * what follows the last one. The remaining tests cover the modes' stored text form and their
 * summary line.
 */
#include <gtest/gtest.h>

#include "screens/player/drill/sentence_drill.h"
#include "screens/player/drill/training_modes.h"

namespace sonavi {
namespace {

using Kind = SentenceDrill::Action::Kind;
using Phase = SentenceDrill::Phase;

// Three sentences: 1 s, 2 s, and one of 200 ms.
std::vector<SentenceDrill::Span> threeSpans() { return {{0, 1000}, {1500, 3500}, {4000, 4200}}; }

// Leaving out the ladder means every pass plays at the chosen speed. The step then has no effect
// on the drill.
TrainingModes modes(bool autoPause, double gap, int repeats, std::optional<double> ladder = std::nullopt,
                    double step = 0.1, bool dictation = false) {
  TrainingModes m;
  m.dictation = dictation;
  m.autoPause = autoPause;
  m.gapFactor = gap;
  m.repeats = repeats;
  m.ladderStart = ladder;
  m.ladderStep = step;
  return m;
}

// One action in short: "play 0 #1 @1", "wait 0", "countdown 1 2000", "finish 2".
std::string describe(const SentenceDrill::Action& a) {
  // Only a play shows its pass and speed, and only a countdown its length, so a mismatch in a
  // field that the action does not use goes unseen.
  switch (a.kind) {
    case Kind::none: return "none";
    case Kind::play:
      // QString::number keeps six significant digits, so a speed added up in steps, such as 0.75 +
      // 0.15 + 0.15, prints as 1.05 without rounding noise.
      return "play " + std::to_string(a.sentence) + " #" + std::to_string(a.pass) + " @" +
             QString::number(a.speed).toStdString();
    case Kind::wait: return "wait " + std::to_string(a.sentence);
    case Kind::countdown: return "countdown " + std::to_string(a.sentence) + " " + std::to_string(a.waitMs);
    case Kind::answer: return "answer " + std::to_string(a.sentence);
    case Kind::finish: return "finish " + std::to_string(a.sentence);
  }
  return "?";
}

// Each character of the steps makes one call and yields one expected entry, so "1eg" needs three.
// The speed is the one the learner chose; wraps says whether the file's end leads back to its
// start.
struct DrillCase {
  const char* name;
  TrainingModes modes;
  double speed;
  bool wraps;
  // Steps: 'e' a pass ended, 'g' the learner goes on, 'r' replay, a digit: start there.
  const char* steps;
  std::vector<std::string> expected;
};

TEST(SentenceDrill, WalksTheSentencesByTheModes) {
  // Worked numbers: sentence 1 lasts 2000 ms, so a factor of 1.5 waits 3000. Sentence 0 lasts 1000
  // ms but takes 2000 at half speed, so a factor of 1 waits 2000. A ladder from 1.5 in steps of
  // 0.25 would reach 2.25 on its fourth pass and is held at 2.
  const std::vector<DrillCase> cases = {
      {"auto-pause waits after each sentence and finishes after the last", modes(true, 0, 1), 1.0, false, "0egegeg",
       {"play 0 #1 @1", "wait 0", "play 1 #1 @1", "wait 1", "play 2 #1 @1", "wait 2", "finish 2"}},
      {"a gap counts down the sentence's length times the factor", modes(true, 1.5, 1), 1.0, false, "1eg",
       {"play 1 #1 @1", "countdown 1 3000", "play 2 #1 @1"}},
      {"the gap follows the speed the sentence was heard at", modes(true, 1, 1), 0.5, false, "0e",
       {"play 0 #1 @0.5", "countdown 0 2000"}},
      {"repeats play the sentence again, then move on without a pause", modes(false, 0, 3), 1.0, false, "0eeee",
       {"play 0 #1 @1", "play 0 #2 @1", "play 0 #3 @1", "play 1 #1 @1", "play 1 #2 @1"}},
      {"auto-pause with repeats pauses once the passes are done", modes(true, 0, 2), 1.0, false, "2eeg",
       {"play 2 #1 @1", "play 2 #2 @1", "wait 2", "finish 2"}},
      {"a ladder climbs each pass by its step, past the chosen speed", modes(false, 0, 4, 0.75, 0.15), 1.0, false,
       "0eeee", {"play 0 #1 @0.75", "play 0 #2 @0.9", "play 0 #3 @1.05", "play 0 #4 @1.2", "play 1 #1 @0.75"}},
      {"a ladder's speeds do not depend on a slower chosen speed", modes(false, 0, 3, 0.5, 0.25), 0.75, false, "0ee",
       {"play 0 #1 @0.5", "play 0 #2 @0.75", "play 0 #3 @1"}},
      {"a ladder that starts above the chosen speed starts where it says", modes(false, 0, 2, 0.9), 0.75, false, "0",
       {"play 0 #1 @0.9"}},
      {"an endless ladder stops at the fastest speed", modes(false, 0, TrainingModes::kEndless, 1.5, 0.25), 1.0,
       false, "0eee", {"play 0 #1 @1.5", "play 0 #2 @1.75", "play 0 #3 @2", "play 0 #4 @2"}},
      {"endless repeats never leave the sentence", modes(true, 0, TrainingModes::kEndless), 1.0, false, "1eee",
       {"play 1 #1 @1", "play 1 #2 @1", "play 1 #3 @1", "play 1 #4 @1"}},
      {"going on from the end of the file wraps when the file loops", modes(false, 0, 1), 1.0, true, "2e",
       {"play 2 #1 @1", "play 0 #1 @1"}},
      {"going on after the end starts over", modes(true, 0, 1), 1.0, false, "2egg",
       {"play 2 #1 @1", "wait 2", "finish 2", "play 0 #1 @1"}},
      {"replay keeps the pass and its speed", modes(false, 0, 3, 0.5, 0.25), 1.0, false, "0ere",
       {"play 0 #1 @0.5", "play 0 #2 @0.75", "play 0 #2 @0.75", "play 0 #3 @1"}},
      {"a replay during a pause plays, and its end pauses again", modes(true, 0, 1), 1.0, false, "1ere",
       {"play 1 #1 @1", "wait 1", "play 1 #1 @1", "wait 1"}},
      {"a start past the last sentence is the last one", modes(true, 0, 1), 1.0, false, "9", {"play 2 #1 @1"}},
      {"a second end of the same pass while waiting is ignored", modes(true, 0, 1), 1.0, false, "0ee",
       {"play 0 #1 @1", "wait 0", "none"}},
      {"a start during a countdown replaces it", modes(true, 2, 1), 1.0, false, "0e1",
       {"play 0 #1 @1", "countdown 0 2000", "play 1 #1 @1"}},
      {"dictation waits for the answer after each sentence", modes(false, 0, 1, {}, 0.1, true), 1.0, false, "0egeg",
       {"play 0 #1 @1", "answer 0", "play 1 #1 @1", "answer 1", "play 2 #1 @1"}},
      {"dictation waits for the answer instead of counting down", modes(true, 1, 1, {}, 0.1, true), 1.0, false, "1e",
       {"play 1 #1 @1", "answer 1"}},
      {"dictation answers once every pass of the ladder played", modes(false, 0, 2, 0.5, 0.25, true), 1.0, false,
       "0ee", {"play 0 #1 @0.5", "play 0 #2 @0.75", "answer 0"}},
      {"a replay while answering plays and asks again", modes(false, 0, 1, {}, 0.1, true), 1.0, false, "2ereg",
       {"play 2 #1 @1", "answer 2", "play 2 #1 @1", "answer 2", "finish 2"}},
  };
  for (const DrillCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new drill for each case, so that no sentence, pass or phase carries over from the one
    // before.
    SentenceDrill drill(threeSpans());
    drill.setModes(c.modes, c.speed);
    drill.setWrapsAround(c.wraps);
    std::vector<std::string> seen;
    for (const char* p = c.steps; *p; ++p) {
      switch (*p) {
        // An ignored call is recorded too, as "none", which keeps the list in step with the
        // characters.
        case 'e': seen.push_back(describe(drill.passEnded())); break;
        case 'g': seen.push_back(describe(drill.goOn())); break;
        case 'r': seen.push_back(describe(drill.replay())); break;
        // A digit may lie past the last sentence: '9' asks for index 9 and the drill starts at 2.
        default: seen.push_back(describe(drill.startAt(*p - '0'))); break;
      }
    }
    EXPECT_EQ(seen, c.expected);
  }
}

TEST(SentenceDrill, PhasesAndPassText) {
  SentenceDrill drill(threeSpans());
  // Three passes and a gap factor of 1: the first two ends lead to passes 2 and 3, and only the
  // third starts the countdown.
  drill.setModes(modes(true, 1, 3), 1.0);
  EXPECT_EQ(drill.phase(), Phase::idle);
  EXPECT_EQ(drill.goOn().kind, Kind::none);  // nothing to go on from
  EXPECT_EQ(drill.replay().kind, Kind::none);
  drill.startAt(0);
  EXPECT_EQ(drill.phase(), Phase::playing);
  EXPECT_EQ(drill.passText(), "第 1/3 遍");
  drill.passEnded();
  EXPECT_EQ(drill.passText(), "第 2/3 遍");
  drill.passEnded();
  drill.passEnded();
  EXPECT_EQ(drill.phase(), Phase::countdown);
  drill.setModes(modes(false, 0, TrainingModes::kEndless), 1.0);
  // Starting anew sets the count back to pass 1, so the single end that follows gives pass 2.
  // Endless repeats have no total to show beside it.
  drill.startAt(1);
  drill.passEnded();
  EXPECT_EQ(drill.passText(), "第 2 遍");
  drill.setModes(modes(true, 0, 1), 1.0);
  EXPECT_EQ(drill.passText(), "");  // one pass shows no count
}

TEST(SentenceDrill, SentencesThatGoAwayStopTheDrill) {
  SentenceDrill drill(threeSpans());
  drill.setModes(modes(true, 0, 1), 1.0);
  drill.startAt(2);
  // The same number of sentences with a new end time: the drill keeps its place.
  drill.setSpans({{0, 1000}, {1500, 3500}, {4000, 4500}});
  EXPECT_EQ(drill.sentence(), 2);  // retimed, still there
  // Index 2 no longer exists, so the drill goes idle instead of moving to a sentence the learner
  // did not choose.
  drill.setSpans({{0, 1000}});
  EXPECT_EQ(drill.phase(), Phase::idle);
  drill.setSpans({});
  // With no sentences there is no last one to fall back on, so a start gives no action.
  EXPECT_EQ(drill.startAt(0).kind, Kind::none);
}

// Each value has to survive a round trip through its text. The list includes the limits that
// decoding accepts for repeats, 0 and 10.
TEST(TrainingModes, EncodesAndDecodesEveryChoice) {
  std::vector<TrainingModes> all = {TrainingModes{}, modes(true, 0, 1), modes(true, 0.5, 10), modes(true, 2, 0),
                                    modes(false, 0, 3, 0.75, 0.15), modes(false, 0, 2, 0.5, 0.05)};
  TrainingModes blind;
  blind.hideEnglish = true;
  // The list stores a copy, so the same variable can be changed further for the next entries:
  // first English hidden, then both languages with four passes, then dictation on top.
  all.push_back(blind);
  blind.hideChinese = true;
  blind.repeats = 4;
  all.push_back(blind);
  blind.dictation = true;
  all.push_back(blind);
  all.push_back(modes(false, 0, 1, {}, 0.1, true));
  for (const TrainingModes& m : all) {
    SCOPED_TRACE(m.encode().toStdString());
    EXPECT_EQ(TrainingModes::decode(m.encode()), m);
  }
  // The normal mode is the empty text, which decodes back to the normal mode.
  EXPECT_EQ(TrainingModes{}.encode(), "");
}

// An unreadable part is dropped by itself and the rest still applies: "repeat=2;ladder=0.75" keeps
// its two repeats and loses only the ladder, which needs a step above zero. Repeats of 11 or -1
// are out of range and leave the default, and empty parts between semicolons are skipped.
TEST(TrainingModes, DecodingIgnoresWhatItCannotRead) {
  const std::vector<std::pair<const char*, TrainingModes>> cases = {
      {"", TrainingModes{}},
      {"garbage", TrainingModes{}},
      {"repeat=11", TrainingModes{}},
      {"repeat=-1", TrainingModes{}},
      {"repeat=x", TrainingModes{}},
      {"gap=1.5", TrainingModes{}},            // a gap without auto-pause
      {"pause;gap=3", modes(true, 0, 1)},      // not a gap the dialog offers
      {"pause;gap=1;;", modes(true, 1, 1)},
      {"repeat=2;ladder=0.1+0.1", modes(false, 0, 2)},  // too slow to start
      {"repeat=2;ladder=0.75", modes(false, 0, 2)},     // no step
      {"repeat=2;ladder=0.75+0", modes(false, 0, 2)},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(TrainingModes::decode(QString::fromUtf8(text)), expected);
  }
}

// Parts are joined by " · ", and a part at its default is left out, so a single pass is not
// mentioned. A gap replaces the plain auto-pause wording, repeats of 0 read as looping the
// sentence, and a ladder shows no numbers. Hiding one language is enough for "盲听".
TEST(TrainingModes, Summaries) {
  TrainingModes blind;
  blind.hideChinese = true;
  const std::vector<std::pair<TrainingModes, const char*>> cases = {
      {TrainingModes{}, "正常"},
      {modes(true, 0, 1), "自动暂停"},
      {modes(true, 1.5, 3), "跟读停顿 1.5× · 3 遍"},
      {modes(false, 0, 0, 0.75), "循环本句 · 变速"},
      {blind, "盲听"},
      {modes(false, 0, 2, {}, 0.1, true), "2 遍 · 听写"},
  };
  for (const auto& [m, text] : cases) EXPECT_EQ(m.summary(), QString::fromUtf8(text));
}

}  // namespace
}  // namespace sonavi
