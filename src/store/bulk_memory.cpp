/*
 * Supplies large raw blocks and carves them into equal slots for node containers. On Linux a block
 * of 2 MB or more is mapped, a smaller one comes from the heap, and the size alone decides how it
 * is freed, so callers must release with the size they asked for. The pool reuses returned slots
 * first, then cuts from its newest block, and frees blocks only when destroyed.
 */
#include "store/bulk_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace sonavi {

#if defined(__linux__)
// Blocks this large are mapped on their own and advised into huge pages;
// smaller ones gain nothing from it.
constexpr std::size_t kMappedFrom = std::size_t{2} << 20;

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Rounds up to whole huge pages: 2 MB stays 2 MB, one byte more gives 4 MB.
std::size_t mappedLength(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

char* allocateBulk(std::size_t bytes) {
  if (bytes < kMappedFrom) return static_cast<char*>(::operator new(bytes));
  // A huge page needs a 2 MB aligned range: map one page more and cut the
  // unaligned head and the rest of the tail.
  const std::size_t length = mappedLength(bytes);
  void* p = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  char* raw = static_cast<char*>(p);
  const auto address = reinterpret_cast<std::uintptr_t>(raw);
  // With 2 MB wanted and a mapping at 5 MB, the gap is 1 MB: the block is 6 to 8 MB, and 5 to 6
  // and 8 to 9 are unmapped. The outer remainder makes the gap 0 when already aligned.
  char* aligned = raw + ((kHugePage - address % kHugePage) % kHugePage);
  if (aligned > raw) ::munmap(raw, static_cast<std::size_t>(aligned - raw));
  char* tail = aligned + length;
  const std::size_t tailLength = static_cast<std::size_t>(raw + length + kHugePage - tail);
  if (tailLength > 0) ::munmap(tail, tailLength);
  // Only advice: where huge pages are off or short the block keeps small ones.
  ::madvise(aligned, length, MADV_HUGEPAGE);
  return aligned;
}

void releaseBulk(char* block, std::size_t bytes) noexcept {
  if (!block) return;
  if (bytes < kMappedFrom) {
    ::operator delete(block);
    return;
  }
  ::munmap(block, mappedLength(bytes));
}
void releaseBulkTail(char* block, std::size_t used, std::size_t bytes) noexcept {
  if (!block || bytes < kMappedFrom) return;
  constexpr std::size_t kPage = 4096;
  // Rounding up spares the page that is partly used: 5000 used bytes keep 8192.
  const std::size_t from = (used + kPage - 1) / kPage * kPage;
  const std::size_t length = mappedLength(bytes);
  if (from < length) ::madvise(block + from, length - from, MADV_DONTNEED);
}
#else
void releaseBulkTail(char*, std::size_t, std::size_t) noexcept {}
char* allocateBulk(std::size_t bytes) { return static_cast<char*>(::operator new(bytes)); }
void releaseBulk(char* block, std::size_t) noexcept { ::operator delete(block); }
#endif

// A returned slot stores the free-list link in its own bytes, so it must hold at least a pointer.
SlotPool::SlotPool(std::size_t slotSize) : _slotSize(slotSize < sizeof(FreeSlot) ? sizeof(FreeSlot) : slotSize) {}

SlotPool::~SlotPool() {
  for (const auto& [block, bytes] : _blocks) releaseBulk(block, bytes);
}

void* SlotPool::take() {
  if (_free) {
    FreeSlot* slot = _free;
    _free = slot->next;
    return slot;
  }
  // A remainder too short for a slot is left unused when a new block starts.
  if (_next == nullptr || static_cast<std::size_t>(_end - _next) < _slotSize) {
    // A slot larger than the next planned block gets a block of its own size.
    const std::size_t bytes = std::max(_nextBlockBytes, _slotSize);
    char* block = allocateBulk(bytes);
    _blocks.emplace_back(block, bytes);
    _next = block;
    _end = block + bytes;
    _nextBlockBytes = std::min(_nextBlockBytes * 2, kLargestBlockBytes);
  }
  void* slot = _next;
  _next += _slotSize;
  return slot;
}

void SlotPool::releaseUnused() noexcept {
  if (_blocks.empty()) return;
  const auto& [block, bytes] = _blocks.back();
  releaseBulkTail(block, static_cast<std::size_t>(_next - block), bytes);
}

void SlotPool::give(void* slot) noexcept {
  auto* f = static_cast<FreeSlot*>(slot);
  f->next = _free;
  _free = f;
}

}  // namespace sonavi
