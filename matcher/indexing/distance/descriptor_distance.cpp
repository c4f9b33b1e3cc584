// Distances between two descriptors, read in place from their rows.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "matcher/indexing/descriptor_index.h"
#include "matcher/indexing/internal/distance.h"

namespace indexing::internal {
namespace {

float Hamming(const std::uint8_t* a, const std::uint8_t* b, std::int32_t bits) {
  if (bits <= 0) return 0.0f;
  const std::size_t bytes = static_cast<std::size_t>(bits) / 8;
  std::uint64_t count = 0;
  std::size_t i = 0;
  for (; i + 8 <= bytes; i += 8) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    count += static_cast<std::uint64_t>(std::popcount(x ^ y));
  }
  for (; i < bytes; ++i) count += static_cast<std::uint64_t>(std::popcount(static_cast<unsigned>(a[i] ^ b[i])));
  const int rest = bits % 8;
  if (rest != 0) {
    // Bits are taken most significant first.
    const auto mask = static_cast<std::uint8_t>(0xFF << (8 - rest));
    count += static_cast<std::uint64_t>(std::popcount(static_cast<unsigned>((a[bytes] ^ b[bytes]) & mask)));
  }
  return static_cast<float>(count);
}

float HammingRoot(const std::uint8_t* a, const std::uint8_t* b, std::int32_t bits) {
  return std::sqrt(Hamming(a, b, bits));
}

float BytesAbsolute(const std::uint8_t* a, const std::uint8_t* b, std::int32_t n) {
  float sum = 0.0f;
  for (std::int32_t i = 0; i < n; ++i) sum += static_cast<float>(std::abs(a[i] - b[i]));
  return sum;
}

// Squares add up exactly in 32 bits for descriptors below 33,000 bytes;
// longer ones wrap the way a 32-bit accumulator does, without overflow.
std::uint32_t BytesSquares(const std::uint8_t* a, const std::uint8_t* b, std::int32_t n) {
  std::uint32_t sum = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const int d = a[i] - b[i];
    sum += static_cast<std::uint32_t>(d * d);
  }
  return sum;
}

float BytesEuclidean(const std::uint8_t* a, const std::uint8_t* b, std::int32_t n) {
  return std::sqrt(static_cast<float>(BytesSquares(a, b, n)));
}

float BytesSquared(const std::uint8_t* a, const std::uint8_t* b, std::int32_t n) {
  return static_cast<float>(BytesSquares(a, b, n));
}

float BytesLargest(const std::uint8_t* a, const std::uint8_t* b, std::int32_t n) {
  int largest = 0;
  for (std::int32_t i = 0; i < n; ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
  return static_cast<float>(largest);
}

// Float components of either width, in single precision.
template <typename T>
float Component(const std::uint8_t* row, std::int32_t i) {
  T value;
  std::memcpy(&value, row + static_cast<std::size_t>(i) * sizeof(T), sizeof(T));
  return static_cast<float>(value);
}

template <typename T>
float RealAbsolute(const std::uint8_t* a, const std::uint8_t* b, std::int32_t n) {
  float sum = 0.0f;
  for (std::int32_t i = 0; i < n; ++i) sum += std::fabs(Component<T>(a, i) - Component<T>(b, i));
  return sum;
}

template <typename T>
float RealSquared(const std::uint8_t* a, const std::uint8_t* b, std::int32_t n) {
  float sum = 0.0f;
  for (std::int32_t i = 0; i < n; ++i) {
    const float d = Component<T>(a, i) - Component<T>(b, i);
    sum += d * d;
  }
  return sum;
}

template <typename T>
float RealEuclidean(const std::uint8_t* a, const std::uint8_t* b, std::int32_t n) {
  return std::sqrt(RealSquared<T>(a, b, n));
}

template <typename T>
float RealLargest(const std::uint8_t* a, const std::uint8_t* b, std::int32_t n) {
  float largest = 0.0f;
  for (std::int32_t i = 0; i < n; ++i) largest = std::max(largest, std::fabs(Component<T>(a, i) - Component<T>(b, i)));
  return largest;
}

}  // namespace

DistanceFunction SelectDistance(PixTyp scalar_type, int metric) {
  switch (scalar_type) {
    case TYP_UINT1:
      switch (metric) {
        case 1:
        case 3:
        case 4:
          return Hamming;
        case 2:
          return HammingRoot;
        default:
          return nullptr;
      }
    case TYP_UINT8:
      switch (metric) {
        case 1:
          return BytesAbsolute;
        case 2:
          return BytesEuclidean;
        case 3:
          return BytesSquared;
        case 4:
          return BytesLargest;
        default:
          return nullptr;
      }
    case TYP_REAL32:
    case TYP_REAL64: {
      const bool single = scalar_type == TYP_REAL32;
      switch (metric) {
        case 1:
          return single ? RealAbsolute<float> : RealAbsolute<double>;
        case 2:
          return single ? RealEuclidean<float> : RealEuclidean<double>;
        case 3:
          return single ? RealSquared<float> : RealSquared<double>;
        case 4:
          return single ? RealLargest<float> : RealLargest<double>;
        default:
          return nullptr;
      }
    }
    default:
      return nullptr;
  }
}

int ScalarBits(PixTyp scalar_type) {
  switch (scalar_type) {
    case TYP_UINT1:
      return 1;
    case TYP_UINT8:
      return 8;
    case TYP_REAL32:
      return 32;
    case TYP_REAL64:
      return 64;
    default:
      return 0;
  }
}

}  // namespace indexing::internal

namespace indexing {

float DescriptorDistance(PixTyp scalar_type, int metric, const std::uint8_t* a, const std::uint8_t* b,
                         std::int32_t length) {
  const internal::DistanceFunction distance = internal::SelectDistance(scalar_type, metric);
  return distance == nullptr ? -1.0f : distance(a, b, length);
}

}  // namespace indexing
