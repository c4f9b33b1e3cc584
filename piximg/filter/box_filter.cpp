// Box filter over uint8 images, streamed row by row: a running sum per column
// gives the vertical means of one row at a time, and prefix sums along that
// row give its horizontal means. Integer sums are exact, so the results are
// those of the two rounded passes whatever order the sums are formed in.

#include "piximg/box_filter.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "piximg/copy.h"
#include "piximg/record.h"

namespace {

// Largest wing for which 255 (2 wing + 1) + wing fits a 32-bit sum.
constexpr int kMaxWing = 8405023;
// Wings up to this keep every window sum of bytes within 16 bits (255 x 255).
constexpr int kSmallWing = 127;

template <typename T>
std::unique_ptr<T[]> Buffer(std::int64_t n) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<std::size_t>(n) + 16]);
}

// (s + wing) / (2 wing + 1) without a division for 16-bit sums: multiply by a
// 16-bit reciprocal, add the sum back, round and shift. Exact for every wing
// up to 127 and every sum up to 255 (2 wing + 1); no step exceeds 65408.
struct Divider {
  int wing;
  std::uint32_t r;
  int e;  // index of the highest set bit of r - 1
  std::uint16_t m;
};

Divider MakeDivider(int wing) {
  Divider d{};
  d.wing = wing;
  d.r = 2u * static_cast<std::uint32_t>(wing) + 1u;
  if (wing >= 1 && wing <= kSmallWing) {
    d.e = 31 - __builtin_clz(d.r - 1);
    d.m = static_cast<std::uint16_t>((((2u << d.e) - d.r) * 65536u + (d.r >> 1)) / d.r);
  }
  return d;
}

inline std::uint8_t Mean(std::uint32_t sum, const Divider& d) {
  return static_cast<std::uint8_t>((sum + static_cast<std::uint32_t>(d.wing)) / d.r);
}

inline __m128i MeanVector16(__m128i x, __m128i m, __m128i round, __m128i shift) {
  const __m128i t = _mm_mulhi_epu16(x, m);
  const __m128i u = _mm_adds_epu16(t, x);
  return _mm_srl_epi16(_mm_adds_epu16(u, round), shift);
}

// out[i] = mean of the 16-bit sum a[i] - b[i] (b null: a[i] alone).
void MeansOf16(std::uint8_t* out, const std::uint16_t* a, const std::uint16_t* b, std::int64_t n,
               const Divider& d) {
  const __m128i m = _mm_set1_epi16(static_cast<short>(d.m));
  const __m128i round = _mm_set1_epi16(static_cast<short>(1 << d.e));
  const __m128i shift = _mm_cvtsi32_si128(d.e + 1);
  std::int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i + 8));
    if (b != nullptr) {
      lo = _mm_sub_epi16(lo, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)));
      hi = _mm_sub_epi16(hi, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + 8)));
    }
    const __m128i q = _mm_packus_epi16(MeanVector16(lo, m, round, shift),
                                       MeanVector16(hi, m, round, shift));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), q);
  }
  for (; i < n; ++i) {
    const std::uint16_t s = static_cast<std::uint16_t>(a[i] - (b != nullptr ? b[i] : 0));
    out[i] = Mean(s, d);
  }
}

void MeansOf32(std::uint8_t* out, const std::uint32_t* a, const std::uint32_t* b, std::int64_t n,
               const Divider& d) {
  for (std::int64_t i = 0; i < n; ++i) out[i] = Mean(a[i] - (b != nullptr ? b[i] : 0), d);
}

// sums[i] += add[i] - sub[i] (sub null: nothing subtracted), wrapping freely:
// the true window sums fit, so the wrapped ones are exact.
void Slide16(std::uint16_t* sums, const std::uint8_t* add, const std::uint8_t* sub,
             std::int64_t n) {
  const __m128i zero = _mm_setzero_si128();
  std::int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(add + i));
    __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i));
    __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i + 8));
    lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(in, zero));
    hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(in, zero));
    if (sub != nullptr) {
      const __m128i out = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sub + i));
      lo = _mm_sub_epi16(lo, _mm_unpacklo_epi8(out, zero));
      hi = _mm_sub_epi16(hi, _mm_unpackhi_epi8(out, zero));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i + 8), hi);
  }
  for (; i < n; ++i)
    sums[i] = static_cast<std::uint16_t>(sums[i] + add[i] - (sub != nullptr ? sub[i] : 0));
}

void Slide32(std::uint32_t* sums, const std::uint8_t* add, const std::uint8_t* sub,
             std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i) sums[i] += add[i] - (sub != nullptr ? sub[i] : 0u);
}

// Marks the constant border in place of an index.
constexpr std::int64_t kBorder = INT64_MIN;

// Index of the row or column read for logical index y of an axis of h entries
// (h >= 1); kBorder for the constant border. BO_IGNORE reads y itself.
std::int64_t MapIndex(std::int64_t y, std::int64_t h, BorderOption border) {
  if (y >= 0 && y < h) return y;
  switch (border) {
    case BO_REPEAT: return y < 0 ? 0 : h - 1;
    case BO_CYCLIC: return ((y % h) + h) % h;
    case BO_SYMMETRIC: {
      const std::int64_t r = ((y % (2 * h)) + 2 * h) % (2 * h);
      return r < h ? r : 2 * h - 1 - r;
    }
    case BO_CONSTANT: return kBorder;
    default: return y;
  }
}

class Filter {
 public:
  Filter(PixImg& dst, const PixImg& src, int wing_x, int wing_y, BorderOption border,
         const std::uint8_t* border_pixel)
      : dst_(dst), src_(src), wx_(wing_x), wy_(wing_y), border_(border), pixel_(border_pixel) {}

  int Run() {
    const std::int64_t c = src_.channels;
    n_ = static_cast<std::int64_t>(src_.width) * c;
    // With BO_IGNORE the vertical pass also covers the columns the horizontal
    // window reaches outside the image.
    margin_ = border_ == BO_IGNORE ? wx_ * c : 0;
    const std::int64_t padded = n_ + 2 * static_cast<std::int64_t>(wx_) * c;
    const std::int64_t vertical = n_ + 2 * margin_;
    vrow_ = Buffer<std::uint8_t>(padded);
    if (!vrow_) return MR_NO_MEMORY;
    if (wy_ > 0) {
      sums_ = Buffer<std::uint32_t>(vertical);
      if (!sums_) return MR_NO_MEMORY;
    }
    if (wx_ > 0) {
      prefix_ = Buffer<std::uint32_t>(padded + c);
      column_map_ = Buffer<std::int64_t>(2 * static_cast<std::int64_t>(wx_));
      if (!prefix_ || !column_map_) return MR_NO_MEMORY;
      for (std::int64_t k = 0; k < wx_; ++k) {
        column_map_[k] = MapIndex(k - wx_, src_.width, border_);
        column_map_[wx_ + k] = MapIndex(src_.width + k, src_.width, border_);
      }
    }
    if (border_ == BO_CONSTANT) {
      border_row_ = Buffer<std::uint8_t>(vertical);
      if (!border_row_) return MR_NO_MEMORY;
      for (std::int64_t i = 0; i < vertical; ++i) border_row_[i] = pixel_[i % c];
    }
    const Divider dy = MakeDivider(wy_), dx = MakeDivider(wx_);
    // The vertical results land at the place of the image's first column in
    // the padded row.
    std::uint8_t* vout = vrow_.get() + static_cast<std::int64_t>(wx_) * c - margin_;
    if (wy_ > 0) StartSums();
    for (int y = 0; y < src_.height; ++y) {
      if (wy_ == 0) {
        std::memcpy(vout, SourceRow(y), static_cast<std::size_t>(vertical));
      } else {
        if (y > 0)
          SlideSums(SourceRow(y + static_cast<std::int64_t>(wy_)),
                    SourceRow(y - static_cast<std::int64_t>(wy_) - 1), vertical);
        if (wy_ <= kSmallWing)
          MeansOf16(vout, Sums16(), nullptr, vertical, dy);
        else
          MeansOf32(vout, sums_.get(), nullptr, vertical, dy);
      }
      std::uint8_t* out = RowPtr(dst_, y);
      if (wx_ == 0) {
        std::memcpy(out, vout, static_cast<std::size_t>(n_));
      } else {
        if (border_ != BO_IGNORE) FillMargins();
        Horizontal(out, padded, dx);
      }
    }
    return 0;
  }

 private:
  std::uint16_t* Sums16() { return reinterpret_cast<std::uint16_t*>(sums_.get()); }

  // First sample of the (widened) source row of logical index y.
  const std::uint8_t* SourceRow(std::int64_t y) const {
    const std::int64_t r = MapIndex(y, src_.height, border_);
    if (r == kBorder) return border_row_.get();
    return RowPtr(src_, r) - margin_;
  }

  void SlideSums(const std::uint8_t* add, const std::uint8_t* sub, std::int64_t n) {
    if (wy_ <= kSmallWing)
      Slide16(Sums16(), add, sub, n);
    else
      Slide32(sums_.get(), add, sub, n);
  }

  void StartSums() {
    const std::int64_t vertical = n_ + 2 * margin_;
    const std::size_t bytes = static_cast<std::size_t>(vertical) *
                              (wy_ <= kSmallWing ? sizeof(std::uint16_t) : sizeof(std::uint32_t));
    std::memset(sums_.get(), 0, bytes);
    for (std::int64_t y = -wy_; y <= wy_; ++y) SlideSums(SourceRow(y), nullptr, vertical);
  }

  // Samples left and right of the image's vertical results, by the border.
  void FillMargins() {
    const std::int64_t c = src_.channels;
    std::uint8_t* row = vrow_.get();
    const std::uint8_t* image = row + static_cast<std::int64_t>(wx_) * c;
    for (std::int64_t k = 0; k < 2 * static_cast<std::int64_t>(wx_); ++k) {
      std::uint8_t* to = k < wx_ ? row + k * c : row + n_ + k * c;
      const std::int64_t from = column_map_[k];
      for (std::int64_t ch = 0; ch < c; ++ch)
        to[ch] = from == kBorder ? pixel_[ch] : image[from * c + ch];
    }
  }

  // Window sums along the padded row as differences of per-channel prefix
  // sums, wrapping in the sums' width.
  void Horizontal(std::uint8_t* out, std::int64_t padded, const Divider& d) {
    const std::int64_t c = src_.channels;
    const std::int64_t span = (2 * static_cast<std::int64_t>(wx_) + 1) * c;
    const std::uint8_t* v = vrow_.get();
    if (wx_ <= kSmallWing) {
      auto* p = reinterpret_cast<std::uint16_t*>(prefix_.get());
      PrefixSums16(p, v, padded, c);
      MeansOf16(out, p + span, p, n_, d);
    } else {
      std::uint32_t* p = prefix_.get();
      for (std::int64_t j = 0; j < c; ++j) p[j] = 0;
      for (std::int64_t j = 0; j < padded; ++j) p[j + c] = p[j] + v[j];
      MeansOf32(out, p + span, p, n_, d);
    }
  }

  // p[0 .. c) = 0, p[j + c] = p[j] + v[j]. One channel, the common case, runs
  // eight sums at a time (a prefix sum within the vector plus the carry).
  static void PrefixSums16(std::uint16_t* p, const std::uint8_t* v, std::int64_t n,
                           std::int64_t c) {
    for (std::int64_t j = 0; j < c; ++j) p[j] = 0;
    std::int64_t j = 0;
    if (c == 1) {
      const __m128i last = _mm_set1_epi16(0x0F0E);
      __m128i carry = _mm_setzero_si128();
      for (; j + 8 <= n; j += 8) {
        __m128i x = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + j)));
        x = _mm_add_epi16(x, _mm_slli_si128(x, 2));
        x = _mm_add_epi16(x, _mm_slli_si128(x, 4));
        x = _mm_add_epi16(x, _mm_slli_si128(x, 8));
        x = _mm_add_epi16(x, carry);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + j + 1), x);
        carry = _mm_shuffle_epi8(x, last);
      }
    }
    for (; j < n; ++j) p[j + c] = static_cast<std::uint16_t>(p[j] + v[j]);
  }

  PixImg& dst_;
  const PixImg& src_;
  const int wx_, wy_;
  const BorderOption border_;
  const std::uint8_t* pixel_;
  std::int64_t n_ = 0, margin_ = 0;
  std::unique_ptr<std::uint8_t[]> vrow_, border_row_;
  std::unique_ptr<std::uint32_t[]> sums_, prefix_;
  std::unique_ptr<std::int64_t[]> column_map_;
};

// The rectangle of memory the filter reads: src widened by the margins that
// BO_IGNORE reaches into.
PixImg ReadArea(const PixImg& src, int mx, int my) {
  PixImg area = src;
  area.width += 2 * mx;
  area.height += 2 * my;
  area.p_zero_line = RowPtr(src, -my) - static_cast<std::int64_t>(mx) * src.channels;
  area.allocation = nullptr;
  area.is_owner = 0;
  return area;
}

int FilterUint8(PixImg& dst, const PixImg& src, int wing_x, int wing_y, BorderOption border,
                const std::uint8_t* border_pixel) {
  const bool ignore = border == BO_IGNORE;
  const int mx = ignore ? wing_x : 0, my = ignore ? wing_y : 0;
  const PixImg area = ReadArea(src, mx, my);
  // Rows are read after dst rows above them were written: a source that
  // shares memory with dst is read from a copy.
  const int overlap = CheckImageOverlap(area, dst);
  if (overlap == 1) return Filter(dst, src, wing_x, wing_y, border, border_pixel).Run();
  if (overlap == 0 && wing_x == 0 && wing_y == 0) return 0;  // a copy onto itself
  piximg::ImageGuard copy;
  if (const int rc = piximg::ClonePrototype(copy.get(), area); rc < 0) return rc == piximg::CONTRACT_VIOLATION ? MR_NO_MEMORY : rc;
  CopyImageRows8(copy.get(), area);
  PixImg inner = src;
  inner.allocation = nullptr;
  inner.is_owner = 0;
  inner.stride = copy->stride;
  inner.p_zero_line = RowPtr(copy.get(), my) + static_cast<std::int64_t>(mx) * src.channels;
  return Filter(dst, inner, wing_x, wing_y, border, border_pixel).Run();
}

}  // namespace

int AverFilterImage(PixImg* dst, const PixImg* src, int wing_x, int wing_y, BorderOption border,
                    const void* border_value) {
  if (dst == nullptr || src == nullptr) return MR_BAD_ARGS;
  if (const int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(*dst); rc < 0) return rc;
  if (const int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(*src); rc < 0) return rc;
  if (wing_x < 0 || wing_y < 0 || wing_x > kMaxWing || wing_y > kMaxWing) return MR_BAD_ARGS;
  if (dst->scalar_type != src->scalar_type) return MR_NOT_IMPLEMENTED;
  if (src->scalar_type != TYP_UINT8) return MR_NOT_IMPLEMENTED;
  if (dst->width != src->width || dst->height != src->height || dst->channels != src->channels)
    return MR_BAD_ARGS;
  if (border < BO_IGNORE || border > BO_VOID) return MR_BAD_ARGS;
  if (border == BO_CONSTANT && border_value == nullptr) return MR_BAD_ARGS;
  if (border == BO_VOID && (wing_x > 0 || wing_y > 0)) return MR_NOT_IMPLEMENTED;
  if (dst->width == 0 || dst->height == 0) return 0;
  return FilterUint8(*dst, *src, wing_x, wing_y, border,
                     static_cast<const std::uint8_t*>(border_value));
}
