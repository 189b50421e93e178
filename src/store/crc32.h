#pragma once

#include <cstddef>
#include <cstdint>

namespace sonavi {

// The IEEE CRC-32 of a byte range, the same value zlib's crc32() gives;
// carry-less multiplication does the bulk where the processor has it.
std::uint32_t crc32Of(const char* data, std::size_t size);

}  // namespace sonavi
