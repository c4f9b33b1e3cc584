// The rectangle of one erosion or dilation, for every sample type and
// border option, and the thin entries that give its passes their family
// names.
//
// One pass over the output rows: the vertical window of a row (direct up to
// a wing of 12, two rows at a time; from 13 on a running window over blocks
// of 2 wing rows, streamed so that only three blocks of working rows exist)
// is written into a line buffer with room for the border extension, and the
// horizontal window goes from that line into the destination row (direct
// for small wings, otherwise doubling runs inside the line: about log2 of
// the window's width operations per row). Working memory is taken once per
// call; nothing is allocated per row.
//
// In place, a vertical window still reads rows that earlier outputs would
// overwrite: outputs then pass through a ring of wing + 2 rows and row r is
// written once no window still to come reads source row r. The rows that
// a cyclic border reads at the bottom (the first wing rows) are kept aside
// before anything is written.

#include "piximg/morph/morph_passes.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

#include "piximg/border_index.h"
#include "piximg/copy.h"
#include "piximg/internal/block_bounds.h"
#include "piximg/internal/by_sample_size.h"
#include "piximg/internal/scratch.h"
#include "piximg/morph/morph_kernels.h"
#include "piximg/morph/morph_rows.h"
#include "piximg/record.h"

namespace {

using piximg::ImageGuard;

// Horizontal windows up to this wing are evaluated directly; wider ones by
// doubling runs.
constexpr int kDirectRowWing = 2;
// Vertical windows up to this wing are evaluated directly.
constexpr int kDirectColumnWing = 12;

// The value that never wins: the largest for minima, the smallest for maxima.
template <typename T>
T Neutral(bool max) {
  if constexpr (std::is_floating_point_v<T>) {
    return max ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
  } else {
    return max ? std::numeric_limits<T>::lowest() : std::numeric_limits<T>::max();
  }
}

template <typename T>
T* Row(const PixImg& img, std::int64_t y) {
  return reinterpret_cast<T*>(RowPtr(img, y));
}

// A source that shares no memory with anything: a copy of src with the
// given margins of samples (left and right) and rows (top and bottom) read
// from the memory around it.
template <typename T>
int CopyWithMargins(PixImg& view, PixImg& holder, const PixImg& src, int side, int top_bottom) {
  return piximg::BySampleSize<T>(UnaliasSourceWithMargins8, UnaliasSourceWithMargins8,
                                 UnaliasSourceWithMargins16, UnaliasSourceWithMargins32,
                                 UnaliasSourceWithMargins64)(view, holder, src, side, side, top_bottom,
                                                             top_bottom, src);
}

// The row that stands for row y of src's rows under bo; rows outside under
// BO_CONSTANT and BO_VOID are `outside`.
template <typename T>
const T* MappedRow(const PixImg& src, int y, BorderOption bo, const T* outside) {
  const int h = src.height;
  if (y >= 0 && y < h) return Row<const T>(src, y);
  switch (bo) {
    case BO_IGNORE: return Row<const T>(src, y);
    case BO_REPEAT: return Row<const T>(src, ClampBorderIndex(y, h));
    case BO_CYCLIC: return Row<const T>(src, WrapBorderIndex(y, h));
    case BO_SYMMETRIC: return Row<const T>(src, ReflectBorderIndex(y, h));
    default: return outside;
  }
}

// Where output rows go: into dst, or through a ring that writes row r of dst
// once the outputs up to r + delay exist.
template <typename T>
class OutputRows {
 public:
  OutputRows(const PixImg& dst, int len, T* ring, int capacity, int delay)
      : dst_(dst), len_(len), ring_(ring), capacity_(capacity), delay_(delay) {}
  T* Row(int y) const { return ring_ != nullptr ? Slot(y) : ::Row<T>(dst_, y); }
  // Outputs [0, done) exist.
  void Done(int done) {
    if (ring_ != nullptr)
      while (written_ < done - delay_) Write();
  }
  void Finish() {
    if (ring_ != nullptr)
      while (written_ < dst_.height) Write();
  }

 private:
  T* Slot(int y) const { return ring_ + static_cast<std::int64_t>(y % capacity_) * len_; }
  void Write() {
    std::memcpy(::Row<T>(dst_, written_), Slot(written_), static_cast<std::size_t>(len_) * sizeof(T));
    ++written_;
  }
  const PixImg& dst_;
  int len_;
  T* ring_;
  int capacity_, delay_;
  int written_ = 0;
};

// Fills the wings of a line (wing pixels before and after its len samples)
// with the pixels the border option puts there; wing is at most the row's
// pixel count, so every mapped pixel lies one reflection or one period away.
template <typename T>
void FillWings(T* line, int len, int wing, int channels, bool max, BorderOption bo, const T* border) {
  T* const inner = line + static_cast<std::int64_t>(wing) * channels;
  T* const after = inner + len;
  const int pixels = len / channels;
  const std::size_t wing_bytes = static_cast<std::size_t>(wing) * channels * sizeof(T);
  const auto pixel = [&](T* to, const T* from) {
    for (int ch = 0; ch < channels; ++ch) to[ch] = from[ch];
  };
  switch (bo) {
    case BO_CYCLIC:
      std::memcpy(line, after - static_cast<std::int64_t>(wing) * channels, wing_bytes);
      std::memcpy(after, inner, wing_bytes);
      return;
    case BO_REPEAT:
      if (channels == 1) {
        std::fill(line, inner, inner[0]);
        std::fill(after, after + wing, after[-1]);
        return;
      }
      for (int p = 0; p < wing; ++p) {
        pixel(line + p * channels, inner);
        pixel(after + p * channels, after - channels);
      }
      return;
    case BO_SYMMETRIC:
      for (int j = 0; j < wing; ++j) {
        pixel(inner - (j + 1) * channels, inner + ReflectBorderIndex(-1 - j, pixels) * channels);
        pixel(after + j * channels, inner + ReflectBorderIndex(pixels + j, pixels) * channels);
      }
      return;
    default:
      for (int ch = 0; ch < channels; ++ch) {
        const T v = bo == BO_CONSTANT ? border[ch] : Neutral<T>(max);
        for (int p = 0; p < wing; ++p) {
          line[p * channels + ch] = v;
          after[p * channels + ch] = v;
        }
      }
  }
}

// out[k] = op over line[k], line[k + c], ..., line[k + 2 wing c]. Wide
// windows by doubling inside the line (which is used up): after the step of
// length q every position holds op over 2 q consecutive pixels, and the
// window is op of two runs of the largest power of two p <= 2 wing + 1
// that overlap.
template <typename T>
void RowWindow(T* out, T* line, int len, int wing, int channels, const MorphRowKernels<T>& k, int op) {
  if (wing <= kDirectRowWing) {
    k.window[op](out, line, len, wing, channels);
    return;
  }
  const int taps = 2 * wing + 1;
  int p = 1;
  while (p * 2 <= taps) p *= 2;
  int run = len + 2 * wing * channels;
  for (int q = 1; q < p; q *= 2) {
    run -= q * channels;
    k.rows[op](line, line, line + q * channels, run);
  }
  k.rows[op](out, line, line + (taps - p) * channels, len);
}

// The rectangle over checked, non-empty one-channel views with clamped
// wings; src shares no memory with dst unless in_place (dst is src).
template <typename T>
int RunRect(const PixImg& dst, const PixImg& src, int wing_x, int wing_y, bool max, BorderOption bo,
            const T* pattern, int n, const T* border, int channels, bool running, bool in_place) {
  using piximg_internal::ScratchLayout;
  const int height = src.height, len = src.width;
  const bool ignore = bo == BO_IGNORE;
  const int margin = wing_x * channels;
  // A vertical result row: the row, or under BO_IGNORE the row widened by
  // the horizontal wings, whose vertical results the horizontal window reads.
  const int extent = ignore ? len + 2 * margin : len;
  const int first = ignore ? -margin : 0;
  const int line_len = len + 2 * margin;
  const int positions = height + 2 * wing_y;
  const int block = 2 * wing_y;
  const bool staged = in_place && wing_y > 0;
  const bool kept_aside = staged && bo == BO_CYCLIC;
  const bool outside_row = wing_y > 0 && (bo == BO_CONSTANT || bo == BO_VOID);
  const std::uint64_t sample = sizeof(T);
  ScratchLayout layout;
  const std::uint64_t at_outside = layout.Add(outside_row ? sample * len : 0);
  const std::uint64_t at_aside = layout.Add(kept_aside ? sample * extent * wing_y : 0);
  const std::uint64_t at_lines = layout.Add(wing_x > 0 ? sample * line_len * 2 : 0);
  const std::uint64_t at_blocks = layout.Add(running ? sample * extent * block * 3 : 0);
  const std::uint64_t at_ring = layout.Add(staged ? sample * len * (wing_y + 2) : 0);
  piximg_internal::Scratch<0> memory;
  if (!memory.Reserve(layout)) return piximg::MEMORY_ERROR;

  std::unique_ptr<const T*[]> rows;
  if (wing_y > 0) {
    T* const outside = memory.template At<T>(at_outside);
    if (outside_row) {
      if (bo == BO_VOID) std::fill(outside, outside + len, Neutral<T>(max));
      else
        for (int i = 0; i < len; ++i) outside[i] = pattern[i % n];
    }
    T* const aside = memory.template At<T>(at_aside);
    if (kept_aside)
      for (int y = 0; y < wing_y; ++y)
        std::memcpy(aside + static_cast<std::int64_t>(y) * extent, Row<const T>(src, y), sample * extent);
    rows.reset(new const T*[positions]);
    for (int p = 0; p < positions; ++p) {
      const int y = p - wing_y;
      rows[p] = kept_aside && y >= height ? aside + static_cast<std::int64_t>(WrapBorderIndex(y, height)) * extent
                                          : MappedRow<T>(src, y, bo, outside) + first;
    }
  }
  const MorphRowKernels<T>& kernels = MorphRows<T>();
  const int op = max ? 1 : 0;
  OutputRows<T> out(dst, len, staged ? memory.template At<T>(at_ring) : nullptr, wing_y + 2, wing_y);
  T* const lines[2] = {memory.template At<T>(at_lines), memory.template At<T>(at_lines) + line_len};
  // Where the vertical result of output row y goes (line 0 or 1).
  const auto target = [&](int y, int line) -> T* {
    return wing_x > 0 ? lines[line] + (ignore ? 0 : margin) : out.Row(y);
  };
  // The horizontal window of output row y from its line.
  const auto finish = [&](int y, int line) {
    if (wing_x > 0) {
      if (!ignore) FillWings(lines[line], len, wing_x, channels, max, bo, border);
      RowWindow(out.Row(y), lines[line], len, wing_x, channels, kernels, op);
    }
    out.Done(y + 1);
  };

  if (wing_y == 0) {
    for (int y = 0; y < height; ++y) {
      std::memcpy(target(y, 0), Row<const T>(src, y) + first, sample * extent);
      finish(y, 0);
    }
  } else if (!running) {
    const int taps = 2 * wing_y + 1;
    int y = 0;
    for (; y + 1 < height; y += 2) {
      const T* const* window = rows.get() + y;
      kernels.paired[op](extent, taps, window[0], window[1], window[taps], target(y, 0), target(y + 1, 1), window);
      finish(y, 0);
      finish(y + 1, 1);
    }
    if (y < height) {
      kernels.fold[op](extent, taps, rows[y], target(y, 0), rows.get() + y);
      finish(y, 0);
    }
  } else {
    // Output row y is op over positions y .. y + 2 wing: the suffix of y in
    // one block and the prefix of y + 2 wing in the next. Three blocks of
    // working rows: the prefixes, the suffixes of this block and those of
    // the one before.
    std::unique_ptr<T*[]> work(new T*[3 * static_cast<std::size_t>(block)]);
    for (int i = 0; i < 3 * block; ++i) work[i] = memory.template At<T>(at_blocks) + static_cast<std::int64_t>(i) * extent;
    T* const* prefix = work.get();
    T* const* suffix = prefix + block;
    T* const* earlier_suffix = suffix + block;
    for (int s = 0; s < positions; s += block) {
      const int e = positions - s > block ? s + block : positions;
      RunningBlock<T>(prefix, suffix, rows.get() + s, extent, e - s, max);
      for (int y = s - block > 0 ? s - block : 0; y < e - block; ++y) {
        kernels.rows[op](target(y, 0), prefix[y + block - s], earlier_suffix[y - (s - block)], extent);
        finish(y, 0);
      }
      std::swap(suffix, earlier_suffix);
    }
  }
  out.Finish();
  return 0;
}

}  // namespace

int AllocImagePixels(PixImg* image) { return piximg_raw::AllocImageRaw(*image, 16); }

int MakeChannelRowsView(PixImg* view, const PixImg* source, int first, int step) {
  return MakeRowStepView(*view, *source, first, step, -1);
}

int MakeSubRegionView(PixImg* view, const PixImg* source, int x, int y, int width, int height) {
  return MakeRegionView(*view, *source, x, y, width, height, false);
}

namespace piximg_morph {

int CheckMorphImages(const PixImg& dst, const PixImg& src, int wing_x, int wing_y, BorderOption bo,
                     const void* border_value) {
  using piximg::CONTRACT_VIOLATION;
  if (piximg::AssureImageIsAllocated<CT_CONTRACT>(dst) < 0) return CONTRACT_VIOLATION;
  if (piximg::AssureImageIsAllocated<CT_CONTRACT>(src) < 0) return CONTRACT_VIOLATION;
  if (wing_x < 0 || wing_y < 0) return CONTRACT_VIOLATION;
  if (dst.scalar_type != src.scalar_type || dst.width != src.width || dst.height != src.height ||
      dst.channels != src.channels)
    return CONTRACT_VIOLATION;
  const int relation = CheckImageOverlap(src, dst);
  if (relation < 0) return CONTRACT_VIOLATION;
  if (bo == BO_CONSTANT && border_value == nullptr && (wing_x > 0 || wing_y > 0)) return CONTRACT_VIOLATION;
  if (bo == BO_IGNORE && (wing_x > 0 || wing_y > 0)) {
    const std::int64_t width = src.width + 2 * static_cast<std::int64_t>(wing_x);
    const std::int64_t height = src.height + 2 * static_cast<std::int64_t>(wing_y);
    const std::int64_t samples = width * src.channels;
    const std::int64_t row_bytes = samples * ByteSizeOfPixType(src.scalar_type);
    if (height > INT_MAX || samples > INT_MAX || row_bytes > INT_MAX - 64) return CONTRACT_VIOLATION;
    if (!piximg_internal::RectangleInsideBlock(src, -wing_x, -wing_y, width, height)) return CONTRACT_VIOLATION;
    if (relation != 0) {
      PixImg around{};
      MakeRegionView(around, src, -wing_x, -wing_y, static_cast<int>(width), static_cast<int>(height), false);
      if (CheckImageOverlap(around, dst) != 1) return CONTRACT_VIOLATION;
    }
  }
  return 0;
}

template <typename T>
int CopySamples(const PixImg& dst, const PixImg& src) {
  if (CheckImageOverlap(src, dst) == 0) return 0;
  PixImg out = dst;
  return piximg::BySampleSize<T>(CopyImageRows8, CopyImageRows8, CopyImageRows16, CopyImageRows32,
                                 CopyImageRows64)(out, src);
}

template <typename T>
int MorphRectPass(const PixImg& dst, const PixImg& src, int wing_x, int wing_y, bool max,
                  BorderOption bo, const T* pattern, int n, const T* border, int channels,
                  Vertical vertical) {
  using piximg::CONTRACT_VIOLATION;
  if (src.height == 0 || src.width == 0) return 0;
  const bool ignore = bo == BO_IGNORE;
  if (!ignore) {
    // Once a window covers its whole line (and, under BO_CONSTANT, a
    // position outside it) a wider one changes nothing.
    wing_x = std::min(wing_x, src.width / channels);
    wing_y = std::min(wing_y, src.height);
  }
  if (wing_x == 0 && wing_y == 0) return CopySamples<T>(dst, src);
  const std::int64_t margin = static_cast<std::int64_t>(wing_x) * channels;
  if (src.width + 2 * margin > INT_MAX || src.height + 2 * static_cast<std::int64_t>(wing_y) > INT_MAX)
    return CONTRACT_VIOLATION;
  const bool running = wing_y > kDirectColumnWing && vertical == Vertical::kAny;
  // A private copy where dst shares memory with what the windows read (under
  // BO_IGNORE, the memory around the image too); in place otherwise.
  const int relation = CheckImageOverlap(src, dst);
  PixImg source = src;
  ImageGuard holder;
  if (relation < 0 || (relation == 0 && ignore)) {
    if (relation < 0 && wing_y > 0 && !running) return CONTRACT_VIOLATION;
    const int rc = CopyWithMargins<T>(source, holder.get(), src, ignore ? static_cast<int>(margin) : 0,
                                      ignore ? wing_y : 0);
    if (rc < 0) return rc == piximg::MEMORY_ERROR ? rc : CONTRACT_VIOLATION;
  }
  return RunRect<T>(dst, source, wing_x, wing_y, max, bo, pattern, n, border, channels, running,
                    relation == 0 && !ignore);
}

template <typename T>
int RectPass(const PixImg& dst, const PixImg& src, int wing_x, int wing_y, bool max,
             BorderOption bo, const T* border) {
  PixImg s{}, d{};
  UnfoldChannelsView(s, src);
  UnfoldChannelsView(d, dst);
  return MorphRectPass<T>(d, s, wing_x, wing_y, max, bo, border, src.channels, border, src.channels);
}

}  // namespace piximg_morph

// ---- the named passes ----------------------------------------------------------

template <typename T>
int MorphRectRows(PixImg* dst, const PixImg* src, int wing, CoOp op, BorderOption bo,
                  const T* pattern, int n) {
  using piximg::CONTRACT_VIOLATION;
  if (dst == nullptr || src == nullptr) return CONTRACT_VIOLATION;
  if (dst->width != src->width || dst->height != src->height || dst->channels != src->channels)
    return CONTRACT_VIOLATION;
  if (src->width < 1 || src->channels != 1 || wing < 1 || src->height < 1) return CONTRACT_VIOLATION;
  if (dst->scalar_type != src->scalar_type) return CONTRACT_VIOLATION;
  if (dst->p_zero_line == nullptr || src->p_zero_line == nullptr) return CONTRACT_VIOLATION;
  if (bo < BO_IGNORE || bo > BO_VOID || n < 1) return CONTRACT_VIOLATION;
  if (bo == BO_CONSTANT && pattern == nullptr) return CONTRACT_VIOLATION;
  return piximg_morph::MorphRectPass<T>(*dst, *src, 0, wing, op == COOP_MAX, bo, pattern, n, nullptr, 1);
}

template <typename T, BorderOption BO, CoOp OP>
int MorphColumns(PixImg* dst, const PixImg* src, int wing, const T* border_value, int channels) {
  if (wing < 1) return piximg::CONTRACT_VIOLATION;
  return piximg_morph::MorphRectPass<T>(*dst, *src, 0, wing, OP == COOP_MAX, BO, border_value, channels, nullptr,
                                        1);
}

template <typename T, BorderOption BO, CoOp OP>
int MorphColumnsDirect(PixImg* dst, const PixImg* src, int wing, const T* border_value,
                       int channels) {
  if (wing < 1) return piximg::CONTRACT_VIOLATION;
  return piximg_morph::MorphRectPass<T>(*dst, *src, 0, wing, OP == COOP_MAX, BO, border_value, channels, nullptr,
                                        1, piximg_morph::Vertical::kDirect);
}

template <typename T, BorderOption BO, CoOp OP>
int HorizontalWindowPass(PixImg& dst, const PixImg& src, int wing, const T* border_value,
                         int channels) {
  static_assert(BO != BO_IGNORE, "BO_IGNORE reads the memory beside the rows, which a horizontal pass alone cannot");
  return piximg_morph::MorphRectPass<T>(dst, src, wing, 0, OP == COOP_MAX, BO, nullptr, 1, border_value, channels);
}

#define QZ_MORPH_ENGINE(T)                                                                               \
  template int piximg_morph::CopySamples<T>(const PixImg&, const PixImg&);                               \
  template int piximg_morph::MorphRectPass<T>(const PixImg&, const PixImg&, int, int, bool, BorderOption,  \
                                              const T*, int, const T*, int, piximg_morph::Vertical);      \
  template int piximg_morph::RectPass<T>(const PixImg&, const PixImg&, int, int, bool, BorderOption,     \
                                         const T*);                                                      \
  template int MorphRectRows<T>(PixImg*, const PixImg*, int, CoOp, BorderOption, const T*, int);
QZ_MORPH_ENGINE(std::uint8_t)
QZ_MORPH_ENGINE(std::uint16_t)
QZ_MORPH_ENGINE(std::uint32_t)
QZ_MORPH_ENGINE(std::uint64_t)
QZ_MORPH_ENGINE(std::int8_t)
QZ_MORPH_ENGINE(std::int16_t)
QZ_MORPH_ENGINE(std::int32_t)
QZ_MORPH_ENGINE(std::int64_t)
QZ_MORPH_ENGINE(real32_t)
QZ_MORPH_ENGINE(real64_t)
#undef QZ_MORPH_ENGINE

// The typed passes exist for the typed family's four sample types.
#define QZ_MORPH_TYPED_PASS(T, BO, OP)                                                    \
  template int MorphColumns<T, BO, OP>(PixImg*, const PixImg*, int, const T*, int);       \
  template int MorphColumnsDirect<T, BO, OP>(PixImg*, const PixImg*, int, const T*, int);
#define QZ_MORPH_TYPED_ROW_PASS(T, BO, OP) \
  template int HorizontalWindowPass<T, BO, OP>(PixImg&, const PixImg&, int, const T*, int);
#define QZ_MORPH_TYPED_PASSES(T)                                                                   \
  QZ_MORPH_TYPED_PASS(T, BO_IGNORE, COOP_MIN)                                                      \
  QZ_MORPH_TYPED_PASS(T, BO_IGNORE, COOP_MAX)                                                      \
  QZ_MORPH_TYPED_PASS(T, BO_REPEAT, COOP_MIN)                                                      \
  QZ_MORPH_TYPED_PASS(T, BO_REPEAT, COOP_MAX)                                                      \
  QZ_MORPH_TYPED_PASS(T, BO_CYCLIC, COOP_MIN)                                                      \
  QZ_MORPH_TYPED_PASS(T, BO_CYCLIC, COOP_MAX)                                                      \
  QZ_MORPH_TYPED_PASS(T, BO_SYMMETRIC, COOP_MIN)                                                   \
  QZ_MORPH_TYPED_PASS(T, BO_SYMMETRIC, COOP_MAX)                                                   \
  QZ_MORPH_TYPED_PASS(T, BO_CONSTANT, COOP_MIN)                                                    \
  QZ_MORPH_TYPED_PASS(T, BO_CONSTANT, COOP_MAX)                                                    \
  QZ_MORPH_TYPED_PASS(T, BO_VOID, COOP_MIN)                                                        \
  QZ_MORPH_TYPED_PASS(T, BO_VOID, COOP_MAX)                                                        \
  QZ_MORPH_TYPED_ROW_PASS(T, BO_REPEAT, COOP_MIN)                                                  \
  QZ_MORPH_TYPED_ROW_PASS(T, BO_REPEAT, COOP_MAX)                                                  \
  QZ_MORPH_TYPED_ROW_PASS(T, BO_CYCLIC, COOP_MIN)                                                  \
  QZ_MORPH_TYPED_ROW_PASS(T, BO_CYCLIC, COOP_MAX)                                                  \
  QZ_MORPH_TYPED_ROW_PASS(T, BO_SYMMETRIC, COOP_MIN)                                               \
  QZ_MORPH_TYPED_ROW_PASS(T, BO_SYMMETRIC, COOP_MAX)                                               \
  QZ_MORPH_TYPED_ROW_PASS(T, BO_CONSTANT, COOP_MIN)                                                \
  QZ_MORPH_TYPED_ROW_PASS(T, BO_CONSTANT, COOP_MAX)                                                \
  QZ_MORPH_TYPED_ROW_PASS(T, BO_VOID, COOP_MIN)                                                    \
  QZ_MORPH_TYPED_ROW_PASS(T, BO_VOID, COOP_MAX)
QZ_MORPH_TYPED_PASSES(std::uint8_t)
QZ_MORPH_TYPED_PASSES(std::uint16_t)
QZ_MORPH_TYPED_PASSES(std::int32_t)
QZ_MORPH_TYPED_PASSES(real32_t)
#undef QZ_MORPH_TYPED_PASSES
#undef QZ_MORPH_TYPED_ROW_PASS
#undef QZ_MORPH_TYPED_PASS
