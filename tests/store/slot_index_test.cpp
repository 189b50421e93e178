/*
 * Builds box images in memory and checks that the slot builder, a plain map and the frame scan
 * agree on which frames are live. Both tests make lists of keys flagged as write or removal and
 * pass them to one helper, which encodes them, replays them into a map as the reference, then
 * compares the other two against it. One test draws random lists from a fixed seed; the other
 * spells out short sequences by hand.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "store/binary_writer.h"
#include "store/frame_codec.h"
#include "store/slot_index.h"

namespace sonavi {
namespace {

BoxKey boxKeyOf(const KeyView& k) {
  return k.isInt ? BoxKey::integer(k.intKey)
                 : BoxKey::text(QString::fromUtf8(k.text, static_cast<qsizetype>(k.size)));
}

// A box file of the given frames (key, and a value or a removal), read by
// the slot builder and by applying the frames in file order to a map: the
// same live entries, in the same order, at the same frames, and the same
// count of superseded frames; and the open's scan finds the builder's.
void expectSameAsTheScan(const std::vector<std::pair<BoxKey, bool>>& frames) {
  BinaryWriter writer(nullptr);
  std::vector<std::pair<std::uint64_t, std::uint32_t>> placed;
  std::int64_t n = 0;
  for (const auto& [key, removal] : frames) {
    const Value value(++n);
    // The size must be read before the append, since the writer's end at that moment is where the
    // new frame starts.
    const auto offset = static_cast<std::uint64_t>(writer.size());
    placed.emplace_back(offset, appendFrame(writer, key, removal ? nullptr : &value));
  }
  const QByteArray image = writer.take();
  std::map<BoxKey, std::pair<std::uint64_t, std::uint32_t>> applied;
  int appliedSuperseded = 0;
  // A frame counts as superseded when a later write or removal finds its key live. Put a, remove
  // a, put a gives 1: the removal hits the first put, and the last put finds nothing.
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const auto it = applied.find(frames[i].first);
    if (it != applied.end()) ++appliedSuperseded;
    if (frames[i].second) {
      if (it != applied.end()) applied.erase(it);
    } else {
      applied[frames[i].first] = placed[i];
    }
  }

  SlotIndexBuilder builder(image.constData());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].second) builder.remove(placed[i].first, placed[i].second);
    else builder.put(placed[i].first, placed[i].second);
  }
  // No count can be -1, so a builder that left this unset would fail the comparison.
  int superseded = -1;
  const std::vector<Slot> live = builder.finish(superseded);

  EXPECT_EQ(superseded, appliedSuperseded);
  // Stops here on a mismatch, because the loop below advances the map iterator once per slot and
  // would run past its end.
  ASSERT_EQ(live.size(), applied.size());
  auto it = applied.begin();
  for (const Slot& s : live) {
    EXPECT_TRUE(boxKeyOf(keyAt(image.constData(), s.fileOffset)) == it->first) << it->first.textKey.toStdString();
    EXPECT_EQ(s.fileOffset, it->second.first);
    EXPECT_EQ(s.fileOffset, it->second.first);
    EXPECT_EQ(s.length, it->second.second);
    ++it;
  }
  const FrameScan scan = scanFrames(image.constData(), static_cast<std::size_t>(image.size()), nullptr);
  ASSERT_FALSE(scan.damaged);
  EXPECT_EQ(scan.superseded, appliedSuperseded);
  ASSERT_EQ(scan.live.size(), live.size());
  for (std::size_t i = 0; i < live.size(); ++i) EXPECT_EQ(scan.live[i].fileOffset, live[i].fileOffset);
}

TEST(SlotIndex, LiveEntriesAreThoseTheScanFinds) {
  // U+E000 sorts before U+1F600 by UTF-8 bytes (EE, F0) but after it by UTF-16 units (E000, D83D),
  // so the two orders can be told apart.
  const std::vector<BoxKey> keys = {
      BoxKey::integer(0),          BoxKey::integer(7),        BoxKey::integer(4000000000u),
      BoxKey::text("a"),           BoxKey::text("b"),         BoxKey::text("sh_1"),
      BoxKey::text("sh_12"),       BoxKey::text("\u00E9t\u00E9"), BoxKey::text("\u4E2D"),
      BoxKey::text("\uE000x"),     BoxKey::text(QString::fromUcs4(U"\U0001F600", 1)), BoxKey::text(""),
  };
  std::mt19937 rng(11);
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::pair<BoxKey, bool>> frames;
    const int count = static_cast<int>(rng() % 30);
    // With 0 to 29 frames over twelve keys, longer rounds must repeat keys.
    for (int i = 0; i < count; ++i) frames.emplace_back(keys[rng() % keys.size()], rng() % 4 == 0);
    SCOPED_TRACE(round);
    expectSameAsTheScan(frames);
    if (HasFatalFailure() || HasFailure()) return;
  }
}

TEST(SlotIndex, AscendingRunsAndTheirEnds) {
  struct Case {
    const char* name;
    std::vector<std::pair<BoxKey, bool>> frames;
  };
  auto put = [](const char* k) { return std::make_pair(BoxKey::text(QString::fromUtf8(k)), false); };
  auto removal = [](const char* k) { return std::make_pair(BoxKey::text(QString::fromUtf8(k)), true); };
  // Superseded counts, in order: 0, 0, 1, 0, 1, 0, 1.
  const Case cases[] = {
      {"no frames", {}},
      {"ascending keys", {put("sh_1"), put("sh_2"), put("sh_3"), put("wh_1")}},
      {"a key written again", {put("a"), put("b"), put("b")}},
      {"a run that falls back", {put("b"), put("c"), put("a")}},
      {"a removal of a live key", {put("a"), put("b"), removal("a")}},
      {"a removal of an unknown key", {put("a"), removal("z"), put("b")}},
      {"removed then written again", {put("a"), removal("a"), put("a")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectSameAsTheScan(c.frames);
  }
}

}  // namespace
}  // namespace sonavi
