/*
 * Computes a CRC-32 in two stages: a carry-less multiplication pass over the largest multiple of
 * 16 bytes, then zlib for the remainder. Ranges under 64 bytes, processors without the needed
 * instructions and builds for other architectures go through zlib alone, with the same result. The
 * folding pass works on the inverted running value while zlib takes the plain one, so the value is
 * inverted on the way in and out.
 */
#include "store/crc32.h"

#include <zlib.h>

#if defined(__x86_64__) || defined(_M_X64)
#define SONAVI_CRC_CLMUL 1
#include <immintrin.h>
#ifdef _MSC_VER
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#endif

namespace sonavi {

namespace {

// zlib takes its length as a uInt, so larger ranges go in pieces of at most 1 GiB, each continuing
// from the last value. With size 0 crc comes back unchanged.
std::uint32_t zlibCrc(std::uint32_t crc, const char* data, std::size_t size) {
  uLong c = crc;
  while (size > 0) {
    const uInt chunk = size > (1u << 30) ? (1u << 30) : static_cast<uInt>(size);
    c = crc32(c, reinterpret_cast<const Bytef*>(data), chunk);
    data += chunk;
    size -= chunk;
  }
  return static_cast<std::uint32_t>(c);
}

#ifdef SONAVI_CRC_CLMUL

bool cpuHasClmul() {
#ifdef _MSC_VER
  int r[4];
  __cpuid(r, 1);
  const unsigned ecx = static_cast<unsigned>(r[2]);
#else
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
#endif
  const bool pclmul = (ecx >> 1) & 1;
  const bool sse41 = (ecx >> 19) & 1;
  return pclmul && sse41;
}

// Folds 64-byte blocks with carry-less multiplication, then reduces to the
// 32-bit remainder (the reflected IEEE polynomial, as zlib computes it).
// size is at least 64 and a multiple of 16; crc is the inverted running value.
#ifndef _MSC_VER
__attribute__((target("pclmul,sse4.1")))
#endif
std::uint32_t foldClmul(const unsigned char* buf, std::size_t size, std::uint32_t crc) {
  // The 16-byte alignment is needed by the aligned loads of these tables.
  alignas(16) static const std::uint64_t k1k2[] = {0x0154442bd4ULL, 0x01c6e41596ULL};
  alignas(16) static const std::uint64_t k3k4[] = {0x01751997d0ULL, 0x00ccaa009eULL};
  alignas(16) static const std::uint64_t k5k0[] = {0x0163cd6124ULL, 0x0000000000ULL};
  alignas(16) static const std::uint64_t poly[] = {0x01db710641ULL, 0x01f7011641ULL};

  __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x00));
  __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x10));
  __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x20));
  __m128i x4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x30));
  // The running value enters by being mixed into the first four bytes of data.
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
  buf += 64;
  size -= 64;

  // Each lane multiplies its low and high halves separately and mixes both products with the 16
  // bytes found 64 further on. For 144 bytes, 64 are loaded above, this loop runs once, and 16
  // remain for the single-lane loop.
  while (size >= 64) {
    const __m128i x5 = _mm_clmulepi64_si128(x1, x0, 0x00);
    const __m128i x6 = _mm_clmulepi64_si128(x2, x0, 0x00);
    const __m128i x7 = _mm_clmulepi64_si128(x3, x0, 0x00);
    const __m128i x8 = _mm_clmulepi64_si128(x4, x0, 0x00);
    x1 = _mm_clmulepi64_si128(x1, x0, 0x11);
    x2 = _mm_clmulepi64_si128(x2, x0, 0x11);
    x3 = _mm_clmulepi64_si128(x3, x0, 0x11);
    x4 = _mm_clmulepi64_si128(x4, x0, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(x1, x5), _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x00)));
    x2 = _mm_xor_si128(_mm_xor_si128(x2, x6), _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x10)));
    x3 = _mm_xor_si128(_mm_xor_si128(x3, x7), _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x20)));
    x4 = _mm_xor_si128(_mm_xor_si128(x4, x8), _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x30)));
    buf += 64;
    size -= 64;
  }

  // Four lanes into one.
  x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
  // The order matters: x1 holds the earliest bytes and moves forward 16 at a time, meeting x2, x3
  // and x4 in turn.
  const __m128i lanes[3] = {x2, x3, x4};
  for (const __m128i& next : lanes) {
    // The low product is taken first because the next line overwrites x1.
    const __m128i x5 = _mm_clmulepi64_si128(x1, x0, 0x00);
    x1 = _mm_clmulepi64_si128(x1, x0, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(x1, next), x5);
  }
  // At most 48 bytes are left, and the multiple-of-16 precondition means this ends at exactly 0.
  while (size >= 16) {
    const __m128i x5 = _mm_clmulepi64_si128(x1, x0, 0x00);
    x1 = _mm_clmulepi64_si128(x1, x0, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(x1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf))), x5);
    buf += 16;
    size -= 16;
  }

  // 128 bits to 64.
  __m128i x2b = _mm_clmulepi64_si128(x1, x0, 0x10);
  // Keeps the low 32 bits of each 64-bit half.
  const __m128i mask = _mm_setr_epi32(~0, 0, ~0, 0);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2b);
  x0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
  x2b = _mm_srli_si128(x1, 4);
  x1 = _mm_and_si128(x1, mask);
  x1 = _mm_clmulepi64_si128(x1, x0, 0x00);
  x1 = _mm_xor_si128(x1, x2b);

  // Barrett reduction to 32 bits.
  x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
  x2b = _mm_and_si128(x1, mask);
  x2b = _mm_clmulepi64_si128(x2b, x0, 0x10);
  x2b = _mm_and_si128(x2b, mask);
  x2b = _mm_clmulepi64_si128(x2b, x0, 0x00);
  x1 = _mm_xor_si128(x1, x2b);
  return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

// Tested once at startup. A call from another static initializer that runs earlier sees false and
// takes the zlib path.
const bool kClmul = cpuHasClmul();

#endif

}  // namespace

std::uint32_t crc32Of(const char* data, std::size_t size) {
  std::uint32_t crc = 0;
#ifdef SONAVI_CRC_CLMUL
  if (kClmul && size >= 64) {
    // For 100 bytes, 96 are folded and 4 are left to zlib.
    const std::size_t folded = size & ~static_cast<std::size_t>(15);
    crc = ~foldClmul(reinterpret_cast<const unsigned char*>(data), folded, ~crc);
    data += folded;
    size -= folded;
  }
#endif
  return zlibCrc(crc, data, size);
}

}  // namespace sonavi
