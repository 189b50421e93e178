/*
 * Checks how sentence start and end times are moved, shifted together and undone, using
 * SentenceRetiming with a save callback that the fixture controls. The callback records the
 * sentences handed over for saving, or throws to play a failing disk. The tests then compare three
 * things that have to agree: the times in the sentence objects, the saved batches and the undo
 * history. The sentences are shared pointers changed in place, so a test reads results from the
 * objects it passed in.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "screens/player/retiming/sentence_retiming.h"

namespace sonavi {
namespace {

// The change time is a fixed moment in the past, so a stamp taken from the clock during a test
// compares as later.
std::shared_ptr<Sentence> timed(const QString& id, double start, double end) {
  auto s = std::make_shared<Sentence>();
  s->id = id;
  s->startTime = start;
  s->endTime = end;
  s->updatedAt = DateTime::fromMillis(1'700'000'000'000);
  return s;
}

class SentenceRetimingTest : public testing::Test {
 protected:
  // The callback captures the fixture and is built before _saved and _failSaves, which are
  // declared below it. That works because it reads them when a save happens, not during
  // construction.
  SentenceRetiming _retiming{[this](const std::vector<std::shared_ptr<Sentence>>& changed) {
    if (_failSaves) throw std::runtime_error("disk full");
    _saved.push_back(changed);
  }};
  std::vector<std::vector<std::shared_ptr<Sentence>>> _saved;
  bool _failSaves = false;
};

TEST_F(SentenceRetimingTest, MovesStayWithinTheSentence) {
  struct Case {
    const char* name;
    double start, end;
    bool moveStart;
    std::int64_t delta;
    double wantStart, wantEnd;
    bool changed;
  };
  // A move is clamped rather than refused: 50 moved by -100 stops at 0, and 2950 moved by 100
  // stops at the end, 3000. When clamping leaves the time where it was, the move returns false,
  // saves nothing and keeps the old change time.
  const std::vector<Case> cases = {
      {"start later", 1000, 3000, true, 100, 1100, 3000, true},
      {"start earlier", 1000, 3000, true, -100, 900, 3000, true},
      {"start stops at the file's start", 50, 3000, true, -100, 0, 3000, true},
      {"start already at the file's start", 0, 3000, true, -100, 0, 3000, false},
      {"start stops at its end", 2950, 3000, true, 100, 3000, 3000, true},
      {"start already at its end", 3000, 3000, true, 100, 3000, 3000, false},
      {"end later", 1000, 3000, false, 100, 1000, 3100, true},
      {"end earlier", 1000, 3000, false, -100, 1000, 2900, true},
      {"end stops at its start", 1000, 1050, false, -100, 1000, 1000, true},
      {"end already at its start", 1000, 1000, false, -100, 1000, 1000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = timed("s", c.start, c.end);
    const DateTime before = s->updatedAt;
    _saved.clear();
    const bool changed = c.moveStart ? _retiming.moveStart(s, c.delta) : _retiming.moveEnd(s, c.delta);
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(s->startTime, c.wantStart);
    EXPECT_EQ(s->endTime, c.wantEnd);
    EXPECT_EQ(_saved.size(), c.changed ? 1u : 0u);
    EXPECT_EQ(s->updatedAt.isAfter(before), c.changed);
  }
}

TEST_F(SentenceRetimingTest, ShiftKeepsLengthsAndNeverGoesBeforeTheFilesStart) {
  auto a = timed("a", 300, 1000);
  auto b = timed("b", 800, 2000);  // overlaps a, as subtitle files may
  // The return value is the shift actually applied, which may be smaller than the one asked for.
  EXPECT_EQ(_retiming.shiftAll({a, b}, 500), 500);
  EXPECT_EQ(std::make_pair(a->startTime, a->endTime), std::make_pair(800.0, 1500.0));
  EXPECT_EQ(std::make_pair(b->startTime, b->endTime), std::make_pair(1300.0, 2500.0));
  // Asked for 2 s earlier, it goes only as far as the first start allows.
  EXPECT_EQ(_retiming.shiftAll({a, b}, -2000), -800);
  EXPECT_EQ(a->startTime, 0.0);
  EXPECT_EQ(b->endTime, 1700.0);
  // The first start is already 0, so nothing can move. Neither this call nor the empty list
  // reaches the save callback, which leaves two saves.
  EXPECT_EQ(_retiming.shiftAll({a, b}, -100), 0);
  EXPECT_EQ(_retiming.shiftAll({}, 100), 0);
  EXPECT_EQ(_saved.size(), 2u);
  ASSERT_EQ(_saved.back().size(), 2u);
}

TEST_F(SentenceRetimingTest, UndoPutsTheTimesBackWithANewerChangeTime) {
  auto a = timed("a", 1000, 2000);
  auto b = timed("b", 3000, 4000);
  _retiming.moveStart(a, 100);
  _retiming.shiftAll({a, b}, 1000);
  _retiming.moveEnd(b, -100);
  EXPECT_TRUE(_retiming.undo());
  EXPECT_EQ(b->endTime, 5000.0);
  EXPECT_TRUE(_retiming.undo());
  EXPECT_EQ(std::make_pair(a->startTime, b->startTime), std::make_pair(1100.0, 3000.0));
  const DateTime beforeLastUndo = a->updatedAt;
  EXPECT_TRUE(_retiming.undo());
  EXPECT_EQ(a->startTime, 1000.0);
  EXPECT_TRUE(a->updatedAt.isAfter(beforeLastUndo));  // sync carries the undo too
  EXPECT_FALSE(_retiming.undo());
  // Three changes and three undos each saved once; the refused fourth undo saved nothing.
  EXPECT_EQ(_saved.size(), 6u);
  EXPECT_EQ(_saved.back(), (std::vector<std::shared_ptr<Sentence>>{a}));
}

TEST_F(SentenceRetimingTest, AFailedSaveLeavesEverythingAsItWas) {
  auto a = timed("a", 1000, 2000);
  const DateTime stamp = a->updatedAt;
  _failSaves = true;
  // The exception reaches the caller, and the times, change time and undo history must be as
  // before the call.
  EXPECT_THROW(_retiming.moveStart(a, 100), std::runtime_error);
  EXPECT_THROW(_retiming.shiftAll({a}, 100), std::runtime_error);
  EXPECT_EQ(std::make_pair(a->startTime, a->endTime), std::make_pair(1000.0, 2000.0));
  EXPECT_EQ(a->updatedAt, stamp);
  EXPECT_FALSE(_retiming.canUndo());

  _failSaves = false;
  _retiming.moveEnd(a, 100);
  _failSaves = true;
  EXPECT_THROW(_retiming.undo(), std::runtime_error);
  EXPECT_EQ(a->endTime, 2100.0);  // still the change, still undoable
  EXPECT_TRUE(_retiming.canUndo());
  _failSaves = false;
  EXPECT_TRUE(_retiming.undo());
  EXPECT_EQ(a->endTime, 2000.0);
}

TEST_F(SentenceRetimingTest, UndoReachesBackFiftyChanges) {
  auto a = timed("a", 0, 100000);
  // Sixty moves of 100 bring the start to 6000. Fifty undos take back 5000 and leave 1000, so the
  // ten oldest changes can no longer be undone.
  for (int i = 0; i < 60; ++i) _retiming.moveStart(a, 100);
  int undone = 0;
  while (_retiming.undo()) ++undone;
  EXPECT_EQ(undone, 50);
  EXPECT_EQ(a->startTime, 1000.0);
}

}  // namespace
}  // namespace sonavi
