// Feeds arbitrary bytes to the box reader as the contents of a box file.
// Undecodable content must end in BoxError; anything else is a finding.
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "models/record_adapters.h"
#include "store/box_errors.h"
#include "store/frame_codec.h"
#include "store/utf8_order.h"
#include "store/frame_format.h"
#include "store/type_registry.h"

namespace {
void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static sonavi::TypeRegistry* registry = [] {
    qInstallMessageHandler(quiet);
    auto* r = new sonavi::TypeRegistry;
    sonavi::registerRecordAdapters(*r);
    return r;
  }();
  auto scan = [&](const char* bytes) {
    try {
      const sonavi::FrameScan result = sonavi::scanFrames(bytes, size, registry);
      if (result.validLength > size) __builtin_trap();
      // The scan says why it stopped, and only a stop inside the file is damage.
      if (result.damaged != (result.stop != sonavi::frame::ScanStop::endOfFile)) __builtin_trap();
      if (result.damaged != (result.validLength < size)) __builtin_trap();
      // A value that passed the open's check is built when first read, and
      // building it must not fail then.
      auto build = [&](std::uint64_t at, std::uint32_t length) {
        try {
          (void)sonavi::frameValue(bytes, at, length, registry);
        } catch (const sonavi::BoxError&) {
          __builtin_trap();
        }
      };
      for (const auto& [key, entry] : result.index) build(entry.imageOffset, entry.length);
      for (const sonavi::Slot& slot : result.live) {
        // A key read in place is one the index would have decoded the same.
        const sonavi::KeyView key = sonavi::keyAt(bytes, slot.fileOffset);
        if (!key.isInt && !sonavi::isWellFormedUtf8(key.text, key.size)) __builtin_trap();
        build(slot.fileOffset, slot.length);
      }
    } catch (const sonavi::BoxError&) {
    }
  };
  scan(reinterpret_cast<const char*>(data));

  // The same bytes with every frame's checksum made right, so that mutations
  // reach the key and value decoders instead of stopping at the checksum.
  std::vector<char> fixed(data, data + size);
  std::size_t offset = 0;
  using namespace sonavi::frame;
  while (size - offset >= kMinLength) {
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < kLengthSize; ++i) {
      length |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(fixed[offset + i])) << (8 * i);
    }
    if (length < kMinLength || length > size - offset) break;
    const std::uint32_t crc = sonavi::crc32Of(fixed.data() + offset, length - kChecksumSize);
    for (std::size_t i = 0; i < kChecksumSize; ++i) {
      fixed[offset + length - kChecksumSize + i] = static_cast<char>((crc >> (8 * i)) & 0xff);
    }
    offset += length;
  }
  scan(fixed.data());
  return 0;
}
