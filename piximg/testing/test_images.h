#pragma once
// Test images for the image core: random pixels of any sample type in buffers
// surrounded by canary bytes, so that a test sees every byte an operation
// writes outside its image; naive sample accessors to build reference results
// independently of the kernels under test.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "piximg/cpu_features.h"
#include "piximg/pix_img.h"
#include "piximg/record.h"

namespace piximg_test {

inline constexpr std::uint8_t kCanary = 0xA5;

enum class Layout {
  kTight,     // rows back to back, downwards
  kPadded,    // gaps between rows and around the image
  kBottomUp,  // padded, rows running upwards in memory
};

inline const char* LayoutName(Layout l) {
  switch (l) {
    case Layout::kTight: return "tight";
    case Layout::kPadded: return "padded";
    default: return "bottomup";
  }
}

// Wrapped memory with canary margins; the PixImg owns nothing.
class TestImage {
 public:
  TestImage(int type, int width, int height, int channels, Layout layout = Layout::kPadded,
            int misalign = 0) {
    img_.scalar_type = type;
    img_.width = width;
    img_.height = height;
    img_.channels = channels;
    // Rows stay aligned to the sample size (as every view of an allocated
    // image is), so typed kernels may load whole samples; byte images get
    // odd gaps and, with `misalign`, odd row starts.
    const int sample = ByteSizeOfPixType(type) > 1 ? ByteSizeOfPixType(type) : 1;
    const auto align = [sample](int v) { return (v + sample - 1) / sample * sample; };
    const int row_bytes = RowBytes(img_);
    const int gap = layout == Layout::kTight ? 0 : align(row_bytes + 5 + misalign) - row_bytes;
    pitch_ = row_bytes + gap;
    lead_ = align(32 + misalign);
    const std::size_t rows = height > 0 ? static_cast<std::size_t>(height) : 0;
    buffer_.assign(lead_ + pitch_ * rows + 32, kCanary);
    if (layout == Layout::kBottomUp) {
      img_.stride = -pitch_;
      img_.p_zero_line = buffer_.data() + lead_ + (height > 0 ? pitch_ * (height - 1) : 0);
    } else {
      img_.stride = pitch_;
      img_.p_zero_line = buffer_.data() + lead_;
    }
    if (pitch_ == 0 && height > 1) img_.stride = 0;
  }
  TestImage(const TestImage&) = delete;
  TestImage& operator=(const TestImage&) = delete;

  PixImg& img() { return img_; }
  const PixImg& img() const { return img_; }

  void FillRandom(std::mt19937& rng) {
    std::uniform_int_distribution<int> byte(0, 255);
    for (int y = 0; y < img_.height; ++y) {
      std::uint8_t* row = RowPtr(img_, y);
      const std::int64_t bits = static_cast<std::int64_t>(img_.width) * PixelBits(img_);
      for (std::int64_t b = 0; b < bits / 8; ++b) row[b] = static_cast<std::uint8_t>(byte(rng));
      if (bits % 8) {
        const std::uint8_t mask = static_cast<std::uint8_t>(0xFF00u >> (bits % 8));
        row[bits / 8] = static_cast<std::uint8_t>((byte(rng) & mask) | (kCanary & ~mask));
      }
    }
  }

  // True when every byte outside the samples (margins, row gaps, padding bits
  // of a one-bit row's last byte) still holds the canary.
  bool CanariesIntact() const {
    std::vector<bool> inside(buffer_.size(), false);
    std::vector<std::uint8_t> mask(buffer_.size(), 0);
    const std::int64_t bits = static_cast<std::int64_t>(img_.width) * PixelBits(img_);
    for (int y = 0; y < img_.height; ++y) {
      const std::size_t start = RowPtr(img_, y) - buffer_.data();
      for (std::int64_t b = 0; b < bits / 8; ++b) inside[start + b] = true;
      if (bits % 8) mask[start + bits / 8] = static_cast<std::uint8_t>(0xFF00u >> (bits % 8));
    }
    for (std::size_t i = 0; i < buffer_.size(); ++i) {
      if (inside[i]) continue;
      if ((buffer_[i] & ~mask[i] & 0xFF) != (kCanary & ~mask[i] & 0xFF)) return false;
    }
    return true;
  }

  std::vector<std::uint8_t> Bytes() const { return buffer_; }

 private:
  PixImg img_{};
  std::vector<std::uint8_t> buffer_;
  int pitch_ = 0;
  int lead_ = 0;
};

// Sample bits (zero-extended) of sample c of pixel (y, x); one-bit samples
// are packed most significant bit first.
inline std::uint64_t GetSample(const PixImg& img, int y, int x, int c) {
  const std::uint8_t* row = RowPtr(img, y);
  const int log_bits = LogBitSizeOfPixType(img.scalar_type);
  const std::int64_t index = static_cast<std::int64_t>(x) * img.channels + c;
  if (log_bits == 0) return (row[index / 8] >> (7 - index % 8)) & 1u;
  const int bytes = 1 << (log_bits - 3);
  std::uint64_t v = 0;
  std::memcpy(&v, row + index * bytes, bytes);
  return v;
}

inline void SetSample(PixImg& img, int y, int x, int c, std::uint64_t v) {
  std::uint8_t* row = RowPtr(img, y);
  const int log_bits = LogBitSizeOfPixType(img.scalar_type);
  const std::int64_t index = static_cast<std::int64_t>(x) * img.channels + c;
  if (log_bits == 0) {
    const std::uint8_t m = static_cast<std::uint8_t>(0x80u >> (index % 8));
    row[index / 8] = static_cast<std::uint8_t>(v & 1 ? row[index / 8] | m : row[index / 8] & ~m);
    return;
  }
  std::memcpy(row + index * (1 << (log_bits - 3)), &v, 1 << (log_bits - 3));
}

// A record of that format without pixels (a prototype).
inline PixImg Prototype(int type, int width, int height, int channels) {
  PixImg img{};
  img.scalar_type = type;
  img.width = width;
  img.height = height;
  img.channels = channels;
  return img;
}

// Compares every sample of two images of equal size and format; reports the
// first difference.
inline ::testing::AssertionResult SameSamples(const PixImg& a, const PixImg& b) {
  if (a.width != b.width || a.height != b.height || a.channels != b.channels ||
      a.scalar_type != b.scalar_type)
    return ::testing::AssertionFailure() << "formats differ";
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      for (int c = 0; c < a.channels; ++c)
        if (GetSample(a, y, x, c) != GetSample(b, y, x, c))
          return ::testing::AssertionFailure()
                 << "sample (" << y << ", " << x << ", " << c << "): " << GetSample(a, y, x, c)
                 << " vs " << GetSample(b, y, x, c);
  return ::testing::AssertionSuccess();
}

inline const int kAllTypes[] = {TYP_UINT1,  TYP_UINT8, TYP_UINT16, TYP_UINT32,
                                TYP_UINT64, TYP_INT8,  TYP_INT16,  TYP_INT32,
                                TYP_INT64,  TYP_REAL16, TYP_REAL32, TYP_REAL64};

// Calls f with a value of the C++ sample type of a PixTyp code, so that a
// test can reach the typed entry point of every type from one loop:
//   WithSampleType(type, [&](auto sample) { using T = decltype(sample); ... });
template <typename F>
decltype(auto) WithSampleType(int type, F&& f) {
  switch (type) {
    case TYP_UINT1: return f(uint1_t{});
    case TYP_UINT8: return f(std::uint8_t{});
    case TYP_UINT16: return f(std::uint16_t{});
    case TYP_UINT32: return f(std::uint32_t{});
    case TYP_UINT64: return f(std::uint64_t{});
    case TYP_INT8: return f(std::int8_t{});
    case TYP_INT16: return f(std::int16_t{});
    case TYP_INT32: return f(std::int32_t{});
    case TYP_INT64: return f(std::int64_t{});
    case TYP_REAL16: return f(real16_t{});
    case TYP_REAL32: return f(real32_t{});
    default: return f(real64_t{});
  }
}

// Every sample of an image, kept while the image itself changes.
struct Samples {
  int width = 0, height = 0, channels = 0;
  std::vector<std::uint64_t> v;
  explicit Samples(const PixImg& img)
      : width(img.width), height(img.height), channels(img.channels) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < channels; ++c) v.push_back(GetSample(img, y, x, c));
  }
  std::uint64_t at(int y, int x, int c) const {
    return v[(static_cast<std::size_t>(y) * width + x) * channels + c];
  }
};

// Turns over the spare bits after the last sample of each one-bit row, so
// that an operation copying them into its destination shows in the
// destination's canaries.
inline void InvertSpareBits(PixImg& img) {
  const std::int64_t bits = static_cast<std::int64_t>(img.width) * PixelBits(img);
  if (bits % 8 == 0) return;
  for (int y = 0; y < img.height; ++y) RowPtr(img, y)[bits / 8] ^= static_cast<std::uint8_t>(0xFFu >> (bits % 8));
}

// A buffer of rows of 64 random bytes, and one-channel uint8 headers over
// parts of it: images that overlap, or interleave without sharing a byte.
struct SharedBuffer {
  std::vector<std::uint8_t> bytes;
  SharedBuffer(int rows, unsigned seed) : bytes(static_cast<std::size_t>(rows) * 64) {
    std::mt19937 rng(seed);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  }
  // The header of width x height pixels from (x, y), every row_step-th row
  // of `stride` bytes.
  PixImg View(int x, int y, int width, int height, int stride = 64, int row_step = 1) {
    PixImg img{};
    img.scalar_type = TYP_UINT8;
    img.width = width;
    img.height = height;
    img.channels = 1;
    img.stride = stride * row_step;
    img.p_zero_line = bytes.data() + y * 64 + x;
    return img;
  }
};

// Outputs of 16 MiB and more are written around the caches. Checks that
// op(dst, src) (a one-source operation returning its result code) on a
// 4096 x 4096 one-channel byte image of random samples, into a destination
// at a vector boundary and one byte off it, on both vector paths, gives the
// bytes of op applied one row at a time.
template <typename Op>
void ExpectLargeOutputLikeRowByRow(std::mt19937& rng, Op op);

// Runs the body once on the AVX2 path (when the processor has it) and once
// forced onto the 128-bit path.
template <typename F>
void ForBothVectorPaths(F&& body) {
  piximg_testing::ForceNoAvx2(false);
  {
    SCOPED_TRACE(piximg::CpuHasAvx2() ? "avx2 path" : "sse path (no avx2 on this cpu)");
    body();
  }
  piximg_testing::ForceNoAvx2(true);
  {
    SCOPED_TRACE("forced sse path");
    body();
  }
  piximg_testing::ForceNoAvx2(false);
}

template <typename Op>
void ExpectLargeOutputLikeRowByRow(std::mt19937& rng, Op op) {
  const int width = 4096, height = 4096;
  std::vector<std::uint8_t> src(std::size_t{1} << 24), dst((std::size_t{1} << 24) + 1),
      rows(std::size_t{1} << 24);
  for (auto& x : src) x = static_cast<std::uint8_t>(rng());
  const auto wrap = [&](std::uint8_t* p) {
    PixImg img{};
    img.scalar_type = TYP_UINT8;
    img.width = width;
    img.height = height;
    img.channels = 1;
    img.stride = width;
    img.p_zero_line = p;
    return img;
  };
  PixImg isrc = wrap(src.data()), irows = wrap(rows.data());
  for (int shift : {0, 1}) {
    PixImg idst = wrap(dst.data() + shift);
    ForBothVectorPaths([&] {
      ASSERT_EQ(op(&idst, &isrc), 0);
      for (int y = 0; y < height; ++y) {
        PixImg in = isrc, out = irows;
        in.height = out.height = 1;
        in.p_zero_line = RowPtr(isrc, y);
        out.p_zero_line = RowPtr(irows, y);
        ASSERT_EQ(op(&out, &in), 0);
      }
      ASSERT_EQ(std::memcmp(idst.p_zero_line, rows.data(), rows.size()), 0);
    });
  }
}

}  // namespace piximg_test
