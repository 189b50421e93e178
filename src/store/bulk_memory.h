#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace sonavi {

// Large blocks for what a box keeps from its open: the file's bytes and the
// index's nodes. Where the system offers it, a block is backed by huge pages,
// so the first touch of 2 MB costs one page fault instead of 512; elsewhere
// it is plain heap memory. The bytes are not zeroed.
char* allocateBulk(std::size_t bytes);
void releaseBulk(char* block, std::size_t bytes) noexcept;
// Gives the memory of a block past its first `used` bytes back to the system
// (a huge page is resident whole once touched); the bytes there read as zero
// when next touched.
void releaseBulkTail(char* block, std::size_t used, std::size_t bytes) noexcept;

// The bytes of a box file as read at open, in one bulk block.
class BulkBytes {
 public:
  BulkBytes() = default;
  explicit BulkBytes(std::size_t size) : _data(size ? allocateBulk(size) : nullptr), _size(size) {}
  ~BulkBytes() { reset(); }
  BulkBytes(BulkBytes&& o) noexcept : _data(std::exchange(o._data, nullptr)), _size(std::exchange(o._size, 0)) {}
  BulkBytes& operator=(BulkBytes&& o) noexcept {
    if (this != &o) {
      reset();
      _data = std::exchange(o._data, nullptr);
      _size = std::exchange(o._size, 0);
    }
    return *this;
  }
  BulkBytes(const BulkBytes&) = delete;
  BulkBytes& operator=(const BulkBytes&) = delete;

  char* data() { return _data; }
  const char* constData() const { return _data; }
  std::size_t size() const { return _size; }
  bool isNull() const { return _data == nullptr; }
  void reset() noexcept {
    if (_data) releaseBulk(_data, _size);
    _data = nullptr;
    _size = 0;
  }

 private:
  char* _data = nullptr;
  std::size_t _size = 0;
};

// Slots of one size carved from blocks that double in size up to 2 MB (a
// small box keeps a small block), with a free list. The blocks go back to the
// system only when the pool goes.
class SlotPool {
 public:
  explicit SlotPool(std::size_t slotSize);
  ~SlotPool();
  SlotPool(const SlotPool&) = delete;
  SlotPool& operator=(const SlotPool&) = delete;

  void* take();
  void give(void* slot) noexcept;
  // Lets the unused end of the newest block go until slots are taken from it.
  void releaseUnused() noexcept;
  std::size_t slotSize() const { return _slotSize; }

 private:
  struct FreeSlot {
    FreeSlot* next;
  };
  static constexpr std::size_t kFirstBlockBytes = std::size_t{4} << 10;
  static constexpr std::size_t kLargestBlockBytes = std::size_t{2} << 20;
  std::size_t _slotSize;
  FreeSlot* _free = nullptr;
  char* _next = nullptr;  // unused space of the newest block
  char* _end = nullptr;
  std::size_t _nextBlockBytes = kFirstBlockBytes;
  std::vector<std::pair<char*, std::size_t>> _blocks;
};

// The pool an allocator and its rebound copies share: the first size that
// asks for one slot gets it (a map's nodes).
struct SlotPoolHolder {
  static constexpr std::size_t slotSizeOf(std::size_t bytes) { return (bytes + 15) / 16 * 16; }
  std::unique_ptr<SlotPool> pool;
  SlotPool& forSize(std::size_t bytes) {
    if (!pool) pool = std::make_unique<SlotPool>(slotSizeOf(bytes));
    return *pool;
  }
};

// An allocator for node containers (one node at a time) over a SlotPool that
// the container's copies share; anything else goes to the heap. Moving the
// container moves the pool with it.
template <typename T>
class PoolAllocator {
 public:
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;

  PoolAllocator() : _pools(std::make_shared<Pools>()) {}
  template <typename U>
  PoolAllocator(const PoolAllocator<U>& o) noexcept : _pools(o._pools) {}

  T* allocate(std::size_t n) {
    if (n == 1) {
      SlotPool& pool = _pools->forSize(sizeof(T));
      if (pool.slotSize() == slotSizeOf(sizeof(T))) return static_cast<T*>(pool.take());
    }
    return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{alignof(T)}));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n == 1 && _pools->pool && _pools->pool->slotSize() == slotSizeOf(sizeof(T))) {
      _pools->pool->give(p);
      return;
    }
    ::operator delete(p, std::align_val_t{alignof(T)});
  }
  PoolAllocator select_on_container_copy_construction() const { return PoolAllocator(); }
  void releaseUnused() const noexcept {
    if (_pools && _pools->pool) _pools->pool->releaseUnused();
  }

  template <typename U>
  bool operator==(const PoolAllocator<U>& o) const noexcept {
    return _pools == o._pools;
  }

 private:
  template <typename U>
  friend class PoolAllocator;
  static constexpr std::size_t slotSizeOf(std::size_t bytes) { return SlotPoolHolder::slotSizeOf(bytes); }
  using Pools = SlotPoolHolder;
  std::shared_ptr<Pools> _pools;
};

}  // namespace sonavi
