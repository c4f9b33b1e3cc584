#include "nn/matmul/block_storage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

std::uint64_t OffsetOf(const BlockStorage& s, const std::shared_ptr<BlockReserve>& b) {
  return static_cast<std::uint64_t>(static_cast<std::uint8_t*>(b->data) -
                                    static_cast<std::uint8_t*>(s.data));
}

void ExpectNoSpace(BlockStorage& s, std::size_t count, std::size_t alignment) {
  const std::uint64_t used = s.used;
  try {
    s.Allocate<std::uint8_t>(count, alignment);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Not enough space in BlockStorage");
  }
  EXPECT_EQ(s.used, used);
}

TEST(BlockStorage, NewStorageIsEmpty) {
  BlockStorage s;
  EXPECT_EQ(s.data, nullptr);
  EXPECT_EQ(s.alignment, 1u);
  EXPECT_EQ(s.capacity, 0u);
  auto empty = s.Allocate<float>(0, 32);
  EXPECT_EQ(empty->data, nullptr);
  EXPECT_EQ(empty->bytes, 0u);
  ExpectNoSpace(s, 1, 0);
}

TEST(BlockStorage, BlocksLandOnAlignedOffsets) {
  BlockStorage s;
  ASSERT_EQ(s.Reserve(100, 3, 32), 0);
  EXPECT_EQ(s.capacity, 196u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s.data) % 32, 0u);
  for (std::uint64_t expected : {0u, 32u, 64u}) {
    auto b = s.Allocate<std::uint8_t>(10, 32);
    EXPECT_EQ(OffsetOf(s, b), expected);
    EXPECT_EQ(b->bytes, 10u);
    EXPECT_TRUE(b->valid);
  }
  EXPECT_EQ(s.used, 74u);
  ExpectNoSpace(s, 123, 0);
  s.Clear();
  EXPECT_EQ(OffsetOf(s, s.Allocate<std::uint8_t>(1, 32)), 0u);
}

TEST(BlockStorage, ElementTypeSetsTheSmallestGap) {
  BlockStorage s;
  ASSERT_EQ(s.Reserve(64, 0, 1), 0);
  s.Allocate<std::uint8_t>(1, 0);
  auto f = s.Allocate<float>(3, 0);
  EXPECT_EQ(OffsetOf(s, f), 4u);
  EXPECT_EQ(f->bytes, 12u);
  EXPECT_EQ(s.used, 16u);
  s.Clear();
  s.Allocate<std::uint8_t>(3, 0);
  EXPECT_EQ(OffsetOf(s, s.Allocate<std::uint8_t>(1, 0)), 3u);
}

TEST(BlockStorage, ReserveRefusals) {
  struct Case {
    const char* what;
    std::size_t bytes, blocks, alignment;
    int code;
  } cases[] = {
      {"alignment 2 is raised to 8", 10, 1, 2, 0},
      {"alignment 4 is raised to 8", 10, 1, 4, 0},
      {"alignment 0", 10, 1, 0, -2},
      {"alignment 3", 10, 1, 3, -2},
      {"size beyond 64 bits", SIZE_MAX, 2, 64, -2},
      {"slack beyond 64 bits", 1, SIZE_MAX / 2, 64, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BlockStorage s;
    EXPECT_EQ(s.Reserve(c.bytes, c.blocks, c.alignment), c.code);
    if (c.code == 0) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s.data) % 8, 0u);
      EXPECT_EQ(s.alignment, c.alignment);
    } else {
      EXPECT_EQ(s.data, nullptr);
      EXPECT_EQ(s.capacity, 0u);
      EXPECT_EQ(s.alignment, 1u);
    }
  }
}

TEST(BlockStorage, SecondReserveKeepsTheFirstBuffer) {
  BlockStorage s;
  ASSERT_EQ(s.Reserve(16, 1, 16), 0);
  void* first = s.data;
  EXPECT_EQ(s.Reserve(1000, 1, 64), -1);
  EXPECT_EQ(s.data, first);
  EXPECT_EQ(s.capacity, 32u);
  EXPECT_EQ(s.alignment, 16u);
}

TEST(BlockStorage, OversizedCountDoesNotWrap) {
  BlockStorage s;
  ASSERT_EQ(s.Reserve(64, 1, 32), 0);
  s.Allocate<std::uint8_t>(5, 0);
  EXPECT_THROW(s.Allocate<float>(SIZE_MAX / 2, 0), std::runtime_error);
  EXPECT_THROW(s.Allocate<std::uint8_t>(1, SIZE_MAX), std::runtime_error);
  EXPECT_EQ(s.used, 5u);
}

TEST(BlockStorage, MoveTransfersTheBuffer) {
  BlockStorage a;
  ASSERT_EQ(a.Reserve(8, 0, 1), 0);
  void* buffer = a.data;
  BlockStorage b(std::move(a));
  EXPECT_EQ(b.data, buffer);
  EXPECT_EQ(b.capacity, 8u);
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.capacity, 0u);
  EXPECT_EQ(a.Reserve(4, 0, 1), 0);  // the emptied storage can be reserved again
}

TEST(BlockViews, AddressesFollowTheLayout) {
  BlockStorage s;
  ASSERT_EQ(s.Reserve(256, 2, 32), 0);
  BlockBuffer<std::int32_t> v(s.Allocate<std::int32_t>(10, 32));
  EXPECT_EQ(v.count, 10u);
  EXPECT_EQ(v.At(3), static_cast<std::int32_t*>(v.reserve->data) + 3);
  BlockMatrix<float> m(s.Allocate<float>(12, 32), 3, 4);
  EXPECT_EQ(m.At(2, 1), m.data + 5);  // column-major
  EXPECT_EQ(m.At(0, 3), m.data + 9);
  std::int8_t plain[6] = {};
  BlockMatrix<std::int8_t> w(plain, 2, 3);
  EXPECT_EQ(w.reserve, nullptr);
  EXPECT_EQ(w.At(1, 2), plain + 5);
}

}  // namespace
