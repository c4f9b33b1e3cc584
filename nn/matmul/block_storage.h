#pragma once
// Scratch arena of the network layers and the multipliers: one aligned heap
// buffer obtained once, carved into blocks by moving an offset forward and
// emptied as a whole. Blocks are described by BlockReserve records held through
// shared pointers; BlockBuffer and BlockMatrix are typed views over them.

#include <cstddef>
#include <cstdint>
#include <memory>

struct BlockReserve {
  void* data = nullptr;  // first byte of the block, inside its storage's buffer
  std::uint64_t bytes = 0;
  bool valid = false;  // true in records made by BlockStorage::Allocate
};

struct BlockStorage {
  void* data = nullptr;  // null until Reserve succeeded
  std::uint64_t reserved_bytes = 0;
  std::uint64_t reserved_blocks = 0;
  std::uint64_t alignment = 1;
  std::uint64_t capacity = 0;  // reserved_bytes + reserved_blocks x alignment
  std::uint64_t used = 0;      // offset of the first free byte

  BlockStorage() = default;
  BlockStorage(const BlockStorage&) = delete;
  BlockStorage& operator=(const BlockStorage&) = delete;
  // A moved-from storage is empty, as a new one.
  BlockStorage(BlockStorage&& other) noexcept;
  BlockStorage& operator=(BlockStorage&& other) noexcept;
  ~BlockStorage();

  // Obtains bytes + blocks x alignment bytes aligned to `alignment` (2 and 4
  // are raised to 8). 0 on success; -1 when a buffer is already held
  // (nothing changes); -2 when the memory cannot be obtained, the size does not
  // fit 64 bits or the alignment is 0 or not a power of two (nothing changes).
  int Reserve(std::size_t bytes, std::size_t blocks, std::size_t alignment);

  // Takes `count` elements of T at the next offset that is a multiple of the
  // larger of `alignment` and alignof(T) (0 means no gap). The offset, not the
  // address, is rounded: blocks are aligned in memory as far as the buffer is.
  // Throws std::runtime_error "Not enough space in BlockStorage" when the block
  // does not fit; `used` is then unchanged.
  template <typename T>
  std::shared_ptr<BlockReserve> Allocate(std::size_t count, std::size_t alignment) {
    return AllocateBytes(count, sizeof(T), alignment > alignof(T) ? alignment : alignof(T));
  }

  // Empties the arena; blocks handed out earlier will be handed out again.
  void Clear() { used = 0; }

 private:
  std::shared_ptr<BlockReserve> AllocateBytes(std::size_t count, std::size_t element_size,
                                              std::size_t alignment);
  void Release();
};

// Typed vector over a block (or over any memory, with an empty `reserve`).
template <typename T>
struct BlockBuffer {
  std::shared_ptr<BlockReserve> reserve;
  std::uint64_t count = 0;
  T* data = nullptr;

  BlockBuffer() = default;
  explicit BlockBuffer(std::shared_ptr<BlockReserve> block)
      : reserve(std::move(block)),
        count(reserve ? reserve->bytes / sizeof(T) : 0),
        data(reserve ? static_cast<T*>(reserve->data) : nullptr) {}
  BlockBuffer(T* memory, std::uint64_t elements) : count(elements), data(memory) {}

  T* At(std::uint64_t i) const { return data + i; }
  bool Empty() const { return data == nullptr || count == 0; }
};

// Typed column-major matrix over a block: element (i, j) lies at data + i + j x rows.
template <typename T>
struct BlockMatrix {
  std::shared_ptr<BlockReserve> reserve;
  std::uint64_t rows = 0;  // also the leading dimension
  std::uint64_t columns = 0;
  T* data = nullptr;

  BlockMatrix() = default;
  BlockMatrix(std::shared_ptr<BlockReserve> block, std::uint64_t rows_, std::uint64_t columns_)
      : reserve(std::move(block)),
        rows(rows_),
        columns(columns_),
        data(reserve ? static_cast<T*>(reserve->data) : nullptr) {}
  BlockMatrix(T* memory, std::uint64_t rows_, std::uint64_t columns_)
      : rows(rows_), columns(columns_), data(memory) {}

  T* At(std::uint64_t i, std::uint64_t j) const { return data + i + j * rows; }
};
