// The passes of rectangle morphology for every sample type, and the thin
// entries that give them their family names.
//
// A pass never allocates per row: it takes its tables, rows and temporary
// images first and releases them on every path (guards), so a failure leaves
// nothing behind. Row tables index extended positions: entry p stands for
// row p - wing of the axis, and the border option says which memory stands
// there.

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
#include "piximg/transpose.h"

namespace {

using piximg::ImageGuard;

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

// The passes hand images around as headers; only their pixels are written.
template <typename T>
int TransposeSamples(const PixImg& dst, const PixImg& src) {
  PixImg out = dst;
  return piximg::BySampleSize<T>(TransposeImage8, TransposeImage8, TransposeImage16, TransposeImage32,
                                 TransposeImage64)(out, src);
}

template <typename T>
int UnaliasSource(PixImg& tmp, const PixImg& src, const PixImg& dst) {
  return piximg::BySampleSize<T>(UnaliasSourceImage8, UnaliasSourceImage8, UnaliasSourceImage16,
                                 UnaliasSourceImage32, UnaliasSourceImage64)(tmp, src, dst);
}

template <typename T>
int UnaliasWithMargins(PixImg& view, PixImg& holder, const PixImg& src, int top, int bottom,
                       const PixImg& dst) {
  return piximg::BySampleSize<T>(UnaliasSourceWithMargins8, UnaliasSourceWithMargins8,
                                 UnaliasSourceWithMargins16, UnaliasSourceWithMargins32,
                                 UnaliasSourceWithMargins64)(view, holder, src, 0, 0, top, bottom, dst);
}

// A one-channel temporary image of width samples by height rows, held by the
// guard. 0 or -2.
int MakeTemporary(ImageGuard& guard, int type, std::int64_t width, std::int64_t height) {
  PixImg& img = guard.get();
  img = PixImg{};
  img.scalar_type = type;
  img.width = static_cast<std::int32_t>(width);
  img.height = static_cast<std::int32_t>(height);
  img.channels = 1;
  return AllocImagePixels(&img) < 0 ? piximg::MEMORY_ERROR : 0;
}

// An aligned row of samples from the pixel-block allocator.
template <typename T>
class AlignedRow {
 public:
  bool Take(std::int64_t samples) {
    piximg_internal::ScratchLayout layout;
    layout.Add(static_cast<std::uint64_t>(samples) * sizeof(T));
    if (!memory_.Reserve(layout)) return false;
    row_ = memory_.template At<T>(0);
    return true;
  }
  T* get() const { return row_; }

 private:
  piximg_internal::Scratch<0> memory_;
  T* row_ = nullptr;
};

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

// The pixel of a row of `pixels` pixels that stands for pixel p under bo.
int MappedPixel(int p, int pixels, BorderOption bo) {
  switch (bo) {
    case BO_REPEAT: return ClampBorderIndex(p, pixels);
    case BO_CYCLIC: return WrapBorderIndex(p, pixels);
    default: return ReflectBorderIndex(p, pixels);
  }
}

template <typename T>
int Sliding(bool max, T* const* out, const T* const* src, T* const* prefix, T* const* suffix,
            int len, int count, int wing) {
  return max ? SlidingMaxRows<T>(out, src, prefix, suffix, len, count, wing)
             : SlidingMinRows<T>(out, src, prefix, suffix, len, count, wing);
}

// The tables and work images of one running-window pass over `count`
// extended positions of rows of len samples: the source, output, prefix and
// suffix tables, a discard row for the outputs outside the axis, a row of
// outside samples when the option has one, and prefix and suffix images of
// `worked` rows.
template <typename T>
struct RunningPass {
  std::unique_ptr<const T*[]> in;
  std::unique_ptr<T*[]> out, prefix, suffix;
  std::unique_ptr<T[]> discard, outside;
  ImageGuard prefix_rows, suffix_rows;

  int Take(int type, int len, int count, int worked, bool with_outside) {
    in.reset(new const T*[count]);
    out.reset(new T*[count]);
    prefix.reset(new T*[count]);
    suffix.reset(new T*[count]);
    discard.reset(new T[len]);
    if (with_outside) outside.reset(new T[len]);
    if (MakeTemporary(prefix_rows, type, len, worked) < 0) return piximg::MEMORY_ERROR;
    if (MakeTemporary(suffix_rows, type, len, worked) < 0) return piximg::MEMORY_ERROR;
    for (int p = 0; p < worked; ++p) {
      prefix[p] = Row<T>(prefix_rows.get(), p);
      suffix[p] = Row<T>(suffix_rows.get(), p);
    }
    return 0;
  }

  // Fills the source and output tables for the rows of axis (its rows are
  // the outputs) and runs the window; under BO_VOID only the axis's own rows
  // take part.
  int Run(const PixImg& axis_out, const PixImg& axis_in, int wing, bool max, BorderOption bo) {
    const int rows = axis_in.height, len = axis_in.width;
    const int count = rows + 2 * wing;
    for (int p = 0; p < count; ++p) {
      const int y = p - wing;
      in[p] = bo == BO_VOID && (y < 0 || y >= rows) ? nullptr : MappedRow<T>(axis_in, y, bo, outside.get());
      out[p] = y < 0 || y >= rows ? discard.get() : Row<T>(axis_out, y);
    }
    if (bo == BO_VOID)
      return Sliding<T>(max, out.get() + wing, in.get() + wing, prefix.get(), suffix.get(), len, rows, wing);
    return Sliding<T>(max, out.get(), in.get(), prefix.get(), suffix.get(), len, count, wing);
  }
};

// The running-window vertical pass; dst may be src or overlap it, since
// every source row is read before any output row is written.
template <typename T>
int ColumnPassSliding(const PixImg& dst, const PixImg& src, int wing, bool max, BorderOption bo,
                      const T* pattern, int n) {
  const std::int64_t count = src.height + 2 * static_cast<std::int64_t>(wing);
  if (count > INT_MAX) return piximg::CONTRACT_VIOLATION;
  const int len = src.width;
  RunningPass<T> pass;
  const int worked = bo == BO_VOID ? src.height : static_cast<int>(count);
  if (const int rc = pass.Take(src.scalar_type, len, static_cast<int>(count), worked, bo == BO_CONSTANT); rc < 0)
    return rc;
  if (bo == BO_CONSTANT)
    for (int i = 0; i < len; ++i) pass.outside[i] = pattern[i % n];
  return pass.Run(dst, src, wing, max, bo);
}

// The direct horizontal window or the running window over the transposed
// image, channel by channel.
template <typename T>
int RowPassTransposed(const PixImg& dst, const PixImg& src, int wing, bool max, BorderOption bo,
                      const T* border, int channels) {
  const int len = src.width, height = src.height;
  const int pixels = len / channels;
  const std::int64_t count = pixels + 2 * static_cast<std::int64_t>(wing);
  if (count > INT_MAX) return piximg::CONTRACT_VIOLATION;
  ImageGuard turned;
  if (MakeTemporary(turned, src.scalar_type, height, len) < 0) return piximg::MEMORY_ERROR;
  TransposeSamples<T>(turned.get(), src);
  RunningPass<T> pass;
  const int worked = bo == BO_VOID ? pixels : static_cast<int>(count);
  if (const int rc = pass.Take(src.scalar_type, height, static_cast<int>(count), worked, bo == BO_CONSTANT); rc < 0)
    return rc;
  for (int ch = 0; ch < channels; ++ch) {
    // Row x of the view is channel ch of pixel column x, top to bottom.
    PixImg column{};
    MakeChannelRowsView(&column, &turned.get(), ch, channels);
    if (bo == BO_CONSTANT) std::fill(pass.outside.get(), pass.outside.get() + height, border[ch]);
    if (const int rc = pass.Run(column, column, wing, max, bo); rc < 0) return rc;
  }
  return TransposeSamples<T>(dst, turned.get());
}

// BO_IGNORE reads the memory around the image: the vertical pass runs over
// the source widened by the horizontal wing (so that the margin columns carry
// their vertical result too) into a temporary, and the horizontal pass runs
// as a vertical one over its transposed copy, whose margin rows stay in
// memory around the image's own rows.
template <typename T>
int IgnoreRectPass(const PixImg& dst, const PixImg& src, int wing_x, int wing_y, bool max,
                   const T* border, int channels) {
  if (wing_x == 0) return piximg_morph::ColumnPass<T>(dst, src, wing_y, max, BO_IGNORE, border, channels);
  const int len = src.width, height = src.height;
  const int margin = wing_x * channels;
  const int widened = len + 2 * margin;
  PixImg around{};
  MakeSubRegionView(&around, &src, -margin, 0, widened, height);
  ImageGuard vertical, turned;
  if (wing_y > 0 && MakeTemporary(vertical, src.scalar_type, widened, height) < 0) return piximg::MEMORY_ERROR;
  if (MakeTemporary(turned, src.scalar_type, height, widened) < 0) return piximg::MEMORY_ERROR;
  if (wing_y > 0) {
    if (const int rc = piximg_morph::ColumnPass<T>(vertical.get(), around, wing_y, max, BO_IGNORE, border, channels);
        rc < 0)
      return rc;
  }
  TransposeSamples<T>(turned.get(), wing_y > 0 ? vertical.get() : around);
  PixImg inner{};
  MakeSubRegionView(&inner, &turned.get(), 0, margin, height, len);
  for (int ch = 0; ch < channels; ++ch) {
    PixImg column{};
    MakeChannelRowsView(&column, &inner, ch, channels);
    const T* value = border != nullptr ? border + ch : nullptr;
    if (const int rc = piximg_morph::ColumnPass<T>(column, column, wing_x, max, BO_IGNORE, value, 1); rc < 0)
      return rc;
  }
  return TransposeSamples<T>(dst, inner);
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
int ColumnPassDirect(const PixImg& dst, const PixImg& src, int wing, bool max, BorderOption bo,
                     const T* pattern, int n) {
  const int height = src.height, len = src.width;
  const std::int64_t count = height + 2 * static_cast<std::int64_t>(wing);
  if (count > INT_MAX) return piximg::CONTRACT_VIOLATION;
  AlignedRow<T> outside;
  if (bo == BO_CONSTANT || bo == BO_VOID) {
    if (!outside.Take(len)) return piximg::MEMORY_ERROR;
    T* row = outside.get();
    if (bo == BO_VOID) std::fill(row, row + len, Neutral<T>(max));
    else
      for (int i = 0; i < len; ++i) row[i] = pattern[i % n];
  }
  const std::unique_ptr<const T*[]> rows(new const T*[count]);
  for (int p = 0; p < count; ++p) rows[p] = MappedRow<T>(src, p - wing, bo, outside.get());
  const MorphRowKernels<T>& kernels = MorphRows<T>();
  const int op = max ? 1 : 0;
  const int taps = 2 * wing + 1;
  int y = 0;
  for (; y + 1 < height; y += 2) {
    const T* const* window = rows.get() + y;
    kernels.paired[op](len, taps, window[0], window[1], window[taps], Row<T>(dst, y), Row<T>(dst, y + 1),
                       window);
  }
  if (y < height) kernels.fold[op](len, taps, rows[y], Row<T>(dst, y), rows.get() + y);
  return 0;
}

template <typename T>
int ColumnPass(const PixImg& dst, const PixImg& src, int wing, bool max, BorderOption bo,
               const T* pattern, int n) {
  if (bo != BO_IGNORE) wing = std::min(wing, src.height);
  if (wing >= 13) return ColumnPassSliding<T>(dst, src, wing, max, bo, pattern, n);
  // The direct window reads rows beyond the pair it writes: in place, it
  // reads a private copy (under BO_IGNORE with the rows around the image).
  PixImg source{};
  ImageGuard holder;
  int rc;
  if (bo == BO_IGNORE) {
    rc = UnaliasWithMargins<T>(source, holder.get(), src, wing, wing, dst);
  } else {
    rc = UnaliasSource<T>(holder.get(), src, dst);
    source = holder.get();
  }
  if (rc < 0) return rc == piximg::MEMORY_ERROR ? rc : piximg::CONTRACT_VIOLATION;
  return ColumnPassDirect<T>(dst, source, wing, max, bo, pattern, n);
}

template <typename T>
int RowPassDirect(const PixImg& dst, const PixImg& src, int wing, bool max, BorderOption bo,
                  const T* border, int channels) {
  const int len = src.width, height = src.height;
  if (len == 0 || height == 0) return 0;
  const int pixels = len / channels;
  const int margin = wing * channels;
  AlignedRow<T> line_row;
  if (!line_row.Take(len + 2 * static_cast<std::int64_t>(margin))) return piximg::MEMORY_ERROR;
  T* const line = line_row.get();
  T* const inner = line + margin;
  const bool fixed_wings = bo == BO_CONSTANT || bo == BO_VOID;
  if (fixed_wings) {
    // The row copy never touches the wings: fill them once.
    for (int p = 0; p < wing; ++p) {
      for (int ch = 0; ch < channels; ++ch) {
        const T v = bo == BO_CONSTANT ? border[ch] : Neutral<T>(max);
        line[p * channels + ch] = v;
        inner[len + p * channels + ch] = v;
      }
    }
  }
  auto* const window = MorphRows<T>().window[max ? 1 : 0];
  for (int y = 0; y < height; ++y) {
    // The whole row is in the line before its output is written, so dst may
    // be src.
    std::memcpy(inner, Row<const T>(src, y), static_cast<std::size_t>(len) * sizeof(T));
    if (!fixed_wings) {
      for (int p = -wing; p < 0; ++p) {
        const T* from = inner + MappedPixel(p, pixels, bo) * channels;
        for (int ch = 0; ch < channels; ++ch) inner[p * channels + ch] = from[ch];
      }
      for (int p = pixels; p < pixels + wing; ++p) {
        const T* from = inner + MappedPixel(p, pixels, bo) * channels;
        for (int ch = 0; ch < channels; ++ch) inner[p * channels + ch] = from[ch];
      }
    }
    window(Row<T>(dst, y), line, len, wing, channels);
  }
  return 0;
}

template <typename T>
int RectPass(const PixImg& dst, const PixImg& src, int wing_x, int wing_y, bool max,
             BorderOption bo, const T* border) {
  PixImg s{}, d{};
  UnfoldChannelsView(s, src);
  UnfoldChannelsView(d, dst);
  const int channels = src.channels;
  if (bo == BO_IGNORE) return IgnoreRectPass<T>(d, s, wing_x, wing_y, max, border, channels);
  // Once a window covers its whole line (and, under BO_CONSTANT, a position
  // outside it) a wider one changes nothing.
  wing_x = std::min(wing_x, src.width);
  wing_y = std::min(wing_y, src.height);
  if (wing_y > 0) {
    if (const int rc = ColumnPass<T>(d, s, wing_y, max, bo, border, channels); rc < 0) return rc;
  }
  if (wing_x == 0) return 0;
  const PixImg& rows = wing_y > 0 ? d : s;
  if (wing_x <= 15) return RowPassDirect<T>(d, rows, wing_x, max, bo, border, channels);
  return RowPassTransposed<T>(d, rows, wing_x, max, bo, border, channels);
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
  return piximg_morph::ColumnPass<T>(*dst, *src, wing, op == COOP_MAX, bo, pattern, n);
}

template <typename T, BorderOption BO, CoOp OP>
int MorphColumns(PixImg* dst, const PixImg* src, int wing, const T* border_value, int channels) {
  if (wing < 1) return piximg::CONTRACT_VIOLATION;
  if (src->height == 0 || src->width == 0) return 0;
  return piximg_morph::ColumnPass<T>(*dst, *src, wing, OP == COOP_MAX, BO, border_value, channels);
}

template <typename T, BorderOption BO, CoOp OP>
int MorphColumnsDirect(PixImg* dst, const PixImg* src, int wing, const T* border_value,
                       int channels) {
  if (wing < 1) return piximg::CONTRACT_VIOLATION;
  if (src->height == 0 || src->width == 0) return 0;
  return piximg_morph::ColumnPassDirect<T>(*dst, *src, wing, OP == COOP_MAX, BO, border_value, channels);
}

template <typename T, BorderOption BO, CoOp OP>
int HorizontalWindowPass(PixImg& dst, const PixImg& src, int wing, const T* border_value,
                         int channels) {
  static_assert(BO != BO_IGNORE, "BO_IGNORE takes the transposed road for every wing");
  return piximg_morph::RowPassDirect<T>(dst, src, wing, OP == COOP_MAX, BO, border_value, channels);
}

#define QZ_MORPH_ENGINE(T)                                                                               \
  template int piximg_morph::CopySamples<T>(const PixImg&, const PixImg&);                               \
  template int piximg_morph::ColumnPass<T>(const PixImg&, const PixImg&, int, bool, BorderOption, const T*, \
                                           int);                                                         \
  template int piximg_morph::ColumnPassDirect<T>(const PixImg&, const PixImg&, int, bool, BorderOption,  \
                                                 const T*, int);                                         \
  template int piximg_morph::RowPassDirect<T>(const PixImg&, const PixImg&, int, bool, BorderOption,     \
                                              const T*, int);                                            \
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
