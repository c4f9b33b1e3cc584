#include "nn/matmul/block_storage.h"

#include <cstdlib>
#include <stdexcept>

namespace {

bool IsPowerOfTwo(std::uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

BlockStorage::BlockStorage(BlockStorage&& other) noexcept
    : data(other.data),
      reserved_bytes(other.reserved_bytes),
      reserved_blocks(other.reserved_blocks),
      alignment(other.alignment),
      capacity(other.capacity),
      used(other.used) {
  other.data = nullptr;
  other.reserved_bytes = other.reserved_blocks = other.capacity = other.used = 0;
  other.alignment = 1;
}

BlockStorage& BlockStorage::operator=(BlockStorage&& other) noexcept {
  if (this != &other) {
    Release();
    data = other.data;
    reserved_bytes = other.reserved_bytes;
    reserved_blocks = other.reserved_blocks;
    alignment = other.alignment;
    capacity = other.capacity;
    used = other.used;
    other.data = nullptr;
    other.reserved_bytes = other.reserved_blocks = other.capacity = other.used = 0;
    other.alignment = 1;
  }
  return *this;
}

BlockStorage::~BlockStorage() { Release(); }

void BlockStorage::Release() {
  std::free(data);  // both malloc and posix_memalign memory is released by free
  data = nullptr;
}

int BlockStorage::Reserve(std::size_t bytes, std::size_t blocks, std::size_t align) {
  if (data != nullptr) return -1;
  std::uint64_t slack = 0;
  std::uint64_t size = 0;
  if (__builtin_mul_overflow(std::uint64_t{blocks}, std::uint64_t{align}, &slack) ||
      __builtin_add_overflow(std::uint64_t{bytes}, slack, &size) || size > SIZE_MAX)
    return -2;
  // A zero-byte request still gets a distinct buffer, so that `data` tells a
  // reserved storage from an empty one.
  const std::size_t request = size == 0 ? 1 : static_cast<std::size_t>(size);
  void* p = nullptr;
  if (align == 1) {
    p = std::malloc(request);
  } else {
    if (!IsPowerOfTwo(align)) return -2;
    const std::size_t a = align < sizeof(void*) ? sizeof(void*) : align;
    if (posix_memalign(&p, a, request) != 0) p = nullptr;
  }
  if (p == nullptr) return -2;
  data = p;
  capacity = size;
  used = 0;
  reserved_bytes = bytes;
  reserved_blocks = blocks;
  alignment = align;
  return 0;
}

std::shared_ptr<BlockReserve> BlockStorage::AllocateBytes(std::size_t count, std::size_t element_size,
                                                          std::size_t align) {
  std::uint64_t offset = used;
  if (align > 1) {
    const std::uint64_t rem = used % align;
    if (rem != 0 && __builtin_add_overflow(used, align - rem, &offset))
      throw std::runtime_error("Not enough space in BlockStorage");
  }
  std::uint64_t length = 0;
  std::uint64_t end = 0;
  if (__builtin_mul_overflow(std::uint64_t{count}, std::uint64_t{element_size}, &length) ||
      __builtin_add_overflow(offset, length, &end) || end > capacity)
    throw std::runtime_error("Not enough space in BlockStorage");
  used = end;
  auto block = std::make_shared<BlockReserve>();
  block->data = data == nullptr ? nullptr : static_cast<std::uint8_t*>(data) + offset;
  block->bytes = length;
  block->valid = true;
  return block;
}
