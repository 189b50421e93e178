/*
 * One-byte codes that tell value types apart; the codes are distinct, and kFirstType, 32, lies
 * above the others.
 */
#pragma once

#include <cstdint>

namespace sonavi::tags {

constexpr std::uint8_t kNull = 0;
constexpr std::uint8_t kInt = 1;
constexpr std::uint8_t kReal = 2;
constexpr std::uint8_t kBool = 3;
constexpr std::uint8_t kText = 4;
constexpr std::uint8_t kList = 10;
constexpr std::uint8_t kMap = 11;
constexpr std::uint8_t kTime = 18;
constexpr std::uint8_t kFirstType = 32;

}  // namespace sonavi::tags
