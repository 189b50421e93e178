// Frame checksums: the fast CRC-32 must give zlib's value on every length and
// alignment, since box files written by either are read by the other.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "store/crc32.h"

namespace sonavi {
namespace {

TEST(Crc32, MatchesZlibOnEveryLengthAndAlignment) {
  std::mt19937 rng(7);
  std::vector<char> bytes(3000);
  for (char& b : bytes) b = static_cast<char>(rng());
  // Lengths around the 16- and 64-byte blocks the folding works in, and
  // typical frame sizes.
  for (std::size_t offset = 0; offset < 16; ++offset) {
    for (std::size_t n = 0; n <= 2100; ++n) {
      const auto* p = reinterpret_cast<const Bytef*>(bytes.data() + offset);
      ASSERT_EQ(crc32Of(bytes.data() + offset, n), static_cast<std::uint32_t>(crc32(0L, p, static_cast<uInt>(n))))
          << "offset " << offset << " length " << n;
    }
  }
}

TEST(Crc32, KnownValues) {
  struct Case {
    const char* text;
    std::uint32_t crc;
  };
  const Case cases[] = {
      {"", 0x00000000u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {"The quick brown fox jumps over the lazy dog. The quick brown fox jumps over the lazy dog.", 0x9AE90AA7u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(crc32Of(c.text, std::strlen(c.text)), c.crc) << c.text;
  }
}

TEST(Crc32, AllZeroAndAllOneBlocks) {
  for (char fill : {'\0', '\xff'}) {
    const std::vector<char> block(4096, fill);
    EXPECT_EQ(crc32Of(block.data(), block.size()),
              static_cast<std::uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(block.data()), 4096)));
  }
}

}  // namespace
}  // namespace sonavi
