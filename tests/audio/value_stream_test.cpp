/*
 * Pins down how ValueStream hands values to its listeners: a newcomer gets the latest value on the
 * next turn of the event loop, and from then on add() calls it directly. The tests use spin(0) to
 * run that pending first delivery, so where it stands relative to add(), cancel() and the end of a
 * scope decides what a test proves.
 */
#include <gtest/gtest.h>

#include "audio_test_support.h"
#include "platform/audio_player.h"

namespace sonavi::test {
namespace {

TEST(ValueStream, NewListenerGetsLatestValueOnNextTurnOfLoop) {
  ValueStream<int> stream(1);
  stream.add(7);
  std::vector<int> seen;
  auto sub = stream.listen([&](const int& v) { seen.push_back(v); });
  EXPECT_TRUE(seen.empty()) << "never inside listen() itself";
  spin(0);
  EXPECT_EQ(seen, std::vector<int>{7});
  stream.add(8);
  stream.add(9);
  EXPECT_EQ(seen, (std::vector<int>{7, 8, 9}));
}

TEST(ValueStream, NewerValueBeforeFirstDeliveryIsNotFollowedByAStaleOne) {
  ValueStream<int> stream(1);
  std::vector<int> seen;
  auto sub = stream.listen([&](const int& v) { seen.push_back(v); });
  // This arrives while the first delivery is still pending, so the initial 1 is never seen and the
  // pending delivery must not repeat the 2.
  stream.add(2);
  spin(0);
  EXPECT_EQ(seen, std::vector<int>{2});
}

TEST(ValueStream, CancelledOrDroppedListenerGetsNothing) {
  ValueStream<int> stream(0);
  int a = 0, b = 0;
  auto subA = stream.listen([&](const int&) { ++a; });
  {
    // Leaving the scope destroys subB, which has to unsubscribe just as the explicit cancel()
    // below does.
    auto subB = stream.listen([&](const int&) { ++b; });
  }
  subA.cancel();
  EXPECT_FALSE(subA.active());
  spin(0);
  stream.add(1);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(stream.listenerCount(), 0u);
}

TEST(ValueStream, ListenerMayCancelOthersAndItselfWhileBeingCalled) {
  ValueStream<int> stream(0);
  // Both handles are declared before the listeners because the first listener captures them by
  // reference and cancels through them.
  Subscription first, second;
  int firstCalls = 0, secondCalls = 0;
  first = stream.listen([&](const int&) {
    ++firstCalls;
    first.cancel();
    second.cancel();
  });
  second = stream.listen([&](const int&) { ++secondCalls; });
  spin(0);  // first delivery: the first listener cancels both
  stream.add(1);
  EXPECT_EQ(firstCalls, 1);
  EXPECT_EQ(secondCalls, 0);
}

TEST(ValueStream, SubscriptionMayOutliveItsStream) {
  Subscription sub;
  int calls = 0;
  {
    ValueStream<int> stream(3);
    sub = stream.listen([&](const int&) { ++calls; });
  }
  spin(0);
  EXPECT_EQ(calls, 0);
  sub.cancel();  // no crash on a stream that is gone
}

TEST(ValueStream, UpdateDeliversOnlyChanges) {
  ValueStream<std::optional<int>> stream(std::nullopt);
  std::vector<std::optional<int>> seen;
  auto sub = stream.listen([&](const std::optional<int>& v) { seen.push_back(v); });
  spin(0);
  // This equals the current value and delivers nothing; the leading nullopt in seen comes from the
  // pending first delivery.
  stream.update(std::nullopt);
  stream.update(2);
  stream.update(2);
  stream.update(std::nullopt);
  EXPECT_EQ(seen, (std::vector<std::optional<int>>{std::nullopt, 2, std::nullopt}));
}

}  // namespace
}  // namespace sonavi::test
