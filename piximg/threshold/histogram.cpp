// Histograms of 8-bit images.

#include "piximg/histogram.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "piximg/record.h"

namespace {

// Samples of one image, or more than a 32-bit count holds.
bool TooManySamples(const PixImg& img) {
  const std::uint64_t samples = static_cast<std::uint64_t>(img.width) *
                                static_cast<std::uint64_t>(img.height) *
                                static_cast<std::uint64_t>(img.channels);
  return samples > UINT32_MAX;
}

// Four interleaved partial histograms: consecutive equal bytes (the common case
// in scans) would otherwise wait on each other's increments. Two 32-bit words
// per step keep the byte extraction to plain shifts.
void CountRow(std::uint32_t (*part)[256], const std::uint8_t* in, std::int64_t n) {
  std::int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint32_t a, b;
    std::memcpy(&a, in + i, 4);
    std::memcpy(&b, in + i + 4, 4);
    ++part[0][a & 0xFF];
    ++part[1][(a >> 8) & 0xFF];
    ++part[2][(a >> 16) & 0xFF];
    ++part[3][a >> 24];
    ++part[0][b & 0xFF];
    ++part[1][(b >> 8) & 0xFF];
    ++part[2][(b >> 16) & 0xFF];
    ++part[3][b >> 24];
  }
  for (; i < n; ++i) ++part[0][in[i]];
}

int CheckByteSource(const PixImg* src) {
  if (src == nullptr || piximg::AssureImageIsAllocated<CT_CONTRACT>(*src) < 0 ||
      src->channels != 1)
    return MR_BAD_ARGS;
  return 0;
}

// Large images count pairs of neighbouring bytes in a 65536-entry table: one
// increment per two samples, and a scan's pairs, like its bytes, crowd into few
// entries that stay in the cache.
constexpr std::int64_t kPairCountingSamples = std::int64_t{1} << 20;

void CountPairs(std::uint32_t* pairs, std::uint32_t* single, const std::uint8_t* in,
                std::int64_t n) {
  std::int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t a;
    std::memcpy(&a, in + i, 8);
    ++pairs[a & 0xFFFF];
    ++pairs[(a >> 16) & 0xFFFF];
    ++pairs[(a >> 32) & 0xFFFF];
    ++pairs[a >> 48];
  }
  for (; i < n; ++i) ++single[in[i]];
}

}  // namespace

void AddByteCounts(std::uint32_t* counts, const PixImg& img) {
  const std::int64_t n = static_cast<std::int64_t>(img.width) * img.channels;
  if (n * img.height >= kPairCountingSamples) {
    std::unique_ptr<std::uint32_t[]> pairs(new (std::nothrow) std::uint32_t[65536]());
    if (pairs) {
      for (int y = 0; y < img.height; ++y) CountPairs(pairs.get(), counts, RowPtr(img, y), n);
      // A pair's first byte is its low byte (little-endian loads).
      for (std::uint32_t k = 0; k < 65536; ++k) {
        counts[k & 0xFF] += pairs[k];
        counts[k >> 8] += pairs[k];
      }
      return;
    }
  }
  std::uint32_t part[4][256] = {};
  for (int y = 0; y < img.height; ++y) CountRow(part, RowPtr(img, y), n);
  for (int v = 0; v < 256; ++v) counts[v] += part[0][v] + part[1][v] + part[2][v] + part[3][v];
}

int Compute1ChImageHistogram(PixImg* histogram, const std::uint8_t* bounds, const PixImg* src) {
  if (histogram == nullptr || piximg::AssureImageIsAllocated<CT_CONTRACT>(*histogram) < 0)
    return MR_BAD_ARGS;
  if (histogram->width <= 0 || histogram->height != 1 || histogram->channels != 1) return MR_BAD_ARGS;
  if (CheckByteSource(src) < 0) return MR_BAD_ARGS;
  if (histogram->scalar_type != TYP_UINT32 || src->scalar_type != TYP_UINT8) return MR_NOT_IMPLEMENTED;
  if (bounds == nullptr) return MR_BAD_ARGS;
  const int lower = bounds[0], upper = bounds[1];
  if (lower > upper) return MR_BAD_ARGS;
  if (histogram->width <= upper - lower) return MR_BAD_ARGS;
  if (TooManySamples(*src)) return MR_BAD_ARGS;

  std::uint32_t counts[256] = {};
  AddByteCounts(counts, *src);
  auto* bins = reinterpret_cast<std::uint32_t*>(histogram->p_zero_line);
  std::memset(bins, 0, sizeof(std::uint32_t) * static_cast<std::size_t>(histogram->width));
  // Samples outside the bounds count in the end bins.
  for (int v = 0; v < 256; ++v) {
    const int clamped = v < lower ? lower : (v > upper ? upper : v);
    bins[clamped - lower] += counts[v];
  }
  return 0;
}

int ComputeByteHistogram(std::uint32_t* histogram, int bins, const PixImg* img) {
  if (histogram == nullptr || img == nullptr || bins < 256) return MR_BAD_ARGS;
  if (CheckByteSource(img) < 0) return MR_BAD_ARGS;
  if (img->scalar_type != TYP_UINT8) return MR_NOT_IMPLEMENTED;
  if (TooManySamples(*img)) return MR_BAD_ARGS;
  std::memset(histogram, 0, sizeof(std::uint32_t) * static_cast<std::size_t>(bins));
  AddByteCounts(histogram, *img);
  return 0;
}
