// Tagged values: every kind the application writes comes back as written.
#include <gtest/gtest.h>

#include <cmath>

#include "store/binary_reader.h"
#include "store/binary_writer.h"
#include "store/box_errors.h"
#include "store/type_registry.h"

namespace sonavi {
namespace {

Value roundTrip(const Value& v, const TypeRegistry* registry = nullptr) {
  BinaryWriter w(registry);
  w.write(v);
  // The reader gets a raw pointer into this array, so it stays in a local until reading is done.
  QByteArray bytes = w.take();
  BinaryReader r(bytes.constData(), static_cast<std::size_t>(bytes.size()), registry);
  Value out = r.read();
  // Nothing may be left over: a decoder that returned the right value but stopped short would
  // misplace whatever follows it.
  EXPECT_EQ(r.remaining(), 0u);
  return out;
}

QByteArray encode(const Value& v) {
  BinaryWriter w(nullptr);
  w.write(v);
  return w.take();
}

TEST(ValueCodec, ScalarsKeepKindAndValue) {
  EXPECT_TRUE(roundTrip(Value()).isNull());
  EXPECT_EQ(roundTrip(Value(true)).toBool(), true);
  EXPECT_EQ(roundTrip(Value(false)).toBool(), false);
  EXPECT_EQ(roundTrip(Value(QStringLiteral("默认分组 ünï"))).toText(), QStringLiteral("默认分组 ünï"));
  // Qt treats a null and an empty QString as equal, so this does not tell which of the two comes
  // back.
  EXPECT_EQ(roundTrip(Value(QString())).toText(), QString());
  EXPECT_DOUBLE_EQ(roundTrip(Value(2.5)).toReal(), 2.5);
  EXPECT_TRUE(roundTrip(Value(2.0)).isReal()) << "a real stays a real even when whole";
}

TEST(ValueCodec, IntegersAreExactUpTo2To53) {
  // Integers travel as doubles, which are exact up to 2^53 = 9007199254740992; one more would
  // round back to that value. The table therefore stops at the limit on both sides.
  const std::int64_t cases[] = {0, 1, -1, 42, -123456789, (1LL << 53), -(1LL << 53), (1LL << 53) - 1};
  for (std::int64_t i : cases) {
    Value out = roundTrip(Value(i));
    ASSERT_TRUE(out.isInt()) << i;
    EXPECT_EQ(out.toInt(), i);
  }
}

TEST(ValueCodec, IntegerIsStoredAsDouble) {
  const QByteArray bytes = encode(Value(std::int64_t{3}));
  // One tag byte and eight bytes of double. Fatal, because the lines below read all nine.
  ASSERT_EQ(bytes.size(), 9);
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[0]), 1);
  double d;
  std::memcpy(&d, bytes.constData() + 1, 8);  // little-endian host
  EXPECT_EQ(d, 3.0);
}

TEST(ValueCodec, TimeKeepsMillisecondsAndUtcFlag) {
  const DateTime utc = DateTime::fromMicros(1714979289123456LL, true);
  const Value a = roundTrip(Value(utc));
  // 1714979289123456 microseconds are stored as 1714979289123 milliseconds, so the last 456 are
  // lost.
  EXPECT_EQ(a.toTime(), DateTime::fromMicros(1714979289123000LL, true)) << "microseconds are dropped";
  const DateTime local = DateTime::fromMicros(1714979289123000LL, false);
  EXPECT_FALSE(roundTrip(Value(local)).toTime().isUtc);
  // Before 1970 the milliseconds are the floor, not a truncation.
  const DateTime early = DateTime::fromMicros(-1500, true);
  // -1500 microseconds is -1.5 ms: the floor gives -2 ms, where truncation would give -1000 here.
  EXPECT_EQ(roundTrip(Value(early)).toTime().micros, -2000);
}

TEST(ValueCodec, ListsAndMapsNest) {
  ValueMap inner;
  inner.emplace_back(Value("balance"), Value(std::int64_t{120}));
  inner.emplace_back(Value("note"), Value());
  ValueList list;
  list.push_back(Value(ValueMap(inner)));
  list.push_back(Value("x"));
  const Value out = roundTrip(Value(list));
  ASSERT_TRUE(out.isList());
  ASSERT_EQ(out.toList().size(), 2u);
  const ValueMap& m = out.toList()[0].toMap();
  ASSERT_EQ(m.size(), 2u);
  // Entries are read by position, so the map must also keep the order it was written in.
  EXPECT_EQ(m[0].first.toText(), "balance");
  EXPECT_EQ(m[0].second.toInt(), 120);
  EXPECT_TRUE(m[1].second.isNull());
}

TEST(ValueCodec, FlagReadsAnyNonZeroByteAsTrue) {
  // Tag 3 marks a flag, and 7 is its payload byte.
  const char bytes[] = {3, 7};
  BinaryReader r(bytes, 2, nullptr);
  EXPECT_TRUE(r.read().toBool());
}

struct BadInput {
  const char* name;
  QByteArray bytes;
  const char* message;
};

TEST(ValueCodec, BadInputFailsWithClearError) {
  // Sizes are passed explicitly because a literal holding zero bytes would otherwise end at the
  // first one. The text row announces 16 bytes (10 00 00 00, little-endian) and supplies 2; the
  // list row announces 4294967295 elements and supplies none.
  const BadInput cases[] = {
      {"empty", QByteArray(), "Not enough bytes available."},
      {"short real", QByteArray("\x02\x00\x00", 3), "Not enough bytes available."},
      {"text longer than the bytes", QByteArray("\x04\x10\x00\x00\x00" "ab", 7), "Not enough bytes available."},
      {"huge list count", QByteArray("\x0a\xff\xff\xff\xff", 5), "Not enough bytes available."},
      {"unassigned tag", QByteArray("\x0d", 1), "unknown typeId: 13"},
      {"record tag without encoder", QByteArray("\x28\x00", 2), "unknown typeId: 40"},
  };
  for (const auto& c : cases) {
    BinaryReader r(c.bytes.constData(), static_cast<std::size_t>(c.bytes.size()), nullptr);
    try {
      r.read();
      // Reached only when read returns normally; the failure is not fatal, so the remaining rows
      // still run.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const BoxError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

TEST(ValueCodec, DeepNestingIsRefusedNotACrash) {
  QByteArray bytes;
  // Each five bytes are a list tag and a count of 1, so every list holds the next, 100000 deep.
  // Plain recursion without a depth limit could exhaust the stack before any error was thrown.
  for (int i = 0; i < 100000; ++i) bytes.append("\x0a\x01\x00\x00\x00", 5);
  bytes.append('\0');
  BinaryReader r(bytes.constData(), static_cast<std::size_t>(bytes.size()), nullptr);
  EXPECT_THROW(r.read(), BoxError);
}

}  // namespace
}  // namespace sonavi
