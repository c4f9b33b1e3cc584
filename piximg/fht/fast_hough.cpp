// The typed Fast Hough Transform entries: checks, an independent source, and
// the composition of the range out of one-quadrant kernel runs written
// straight into views of the accumulator, flipped in place and rotated with
// three block copies per row through one reused row buffer.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "piximg/copy.h"
#include "piximg/fht.h"
#include "piximg/fht/internal/fht2_kernel.h"
#include "piximg/fht/internal/fht_quadrants.h"
#include "piximg/flip.h"
#include "piximg/record.h"

namespace {

using piximg::ImageGuard;

constexpr bool IsVerticalQuadrant(AngleRangeOption q) { return q == ARO_0_45 || q == ARO_315_0 || q == ARO_CTR_VER; }

template <std::size_t Bytes>
int FlipRows(PixImg& img) {
  if constexpr (Bytes == 1) return FlipImageInPlace8(img, DO_VERTICAL);
  else if constexpr (Bytes == 2) return FlipImageInPlace16(img, DO_VERTICAL);
  else return FlipImageInPlace32(img, DO_VERTICAL);
}

// One quadrant (or centred range): kernel into view, flip when asked, deskew.
template <typename TDst, typename TSrc, CoOp COOP, HoughDirectionOption HDO>
int RunQuadrant(PixImg& view, const PixImg& ext, AngleRangeOption quadrant, bool clockwise, float shear,
                bool flip, std::uint8_t* row_buffer, int w, int h) {
  PixImg* p_dst[1] = {&view};
  const int levels = piximg::FHT2LevelCount(view.height);
  int rc = piximg::FHT2Kernel<TDst, TSrc, COOP>(p_dst, ext, levels, levels, IsVerticalQuadrant(quadrant),
                                                clockwise, shear);
  if (rc < 0) return rc;
  if (flip && (rc = FlipRows<sizeof(TDst)>(view)) < 0) return rc;
  if constexpr (HDO == HDO_DESKEW) piximg::DeskewFHTRows(row_buffer, view, w, h, quadrant);
  return 0;
}

// The quadrants of one family of a range, in their order from the top.
template <typename TDst, typename TSrc, CoOp COOP, HoughDirectionOption HDO>
int RunFamily(PixImg& dst, const PixImg& src, AngleRangeOption aro, bool vertical, std::uint8_t* row_buffer) {
  ImageGuard ext;
  int rc = piximg::ExtendFHTSource(ext.get(), src, vertical);
  if (rc < 0) return rc;
  const AngleRangeOption first = vertical ? ARO_315_0 : ARO_45_90;
  const AngleRangeOption second = vertical ? ARO_0_45 : ARO_90_135;
  PixImg view{};
  piximg::GetFHTQuadrantView(view, dst, src.width, src.height, aro, first);
  rc = RunQuadrant<TDst, TSrc, COOP, HDO>(view, ext.get(), first, false, 0.0f, true, row_buffer, src.width,
                                          src.height);
  if (rc < 0) return rc;
  piximg::GetFHTQuadrantView(view, dst, src.width, src.height, aro, second);
  return RunQuadrant<TDst, TSrc, COOP, HDO>(view, ext.get(), second, true, 0.0f, false, row_buffer, src.width,
                                            src.height);
}

template <typename T>
int ZeroFillRows(PixImg& img) {
  if constexpr (sizeof(T) == 1) return ZeroFillImage8(img);
  else return ZeroFillImage32(img);
}

template <typename T>
int CopyRows(PixImg& dst, const PixImg& src) {
  if constexpr (sizeof(T) == 1) return CopyImageRows8(dst, src);
  else return CopyImageRows32(dst, src);
}

template <typename T>
int Unalias(PixImg& tmp, const PixImg& src, const PixImg& dst) {
  if constexpr (sizeof(T) == 1) return UnaliasSourceImage8(tmp, src, dst);
  else return UnaliasSourceImage32(tmp, src, dst);
}

template <typename T>
int ExtendTyped(PixImg& ext, const PixImg& src, bool vertical) {
  const std::int64_t w = src.width, h = src.height;
  const std::int64_t ew = vertical ? w + h : w;
  const std::int64_t eh = vertical ? h : w + h;
  if (w <= 0 || h <= 0 || ew > INT32_MAX || eh > INT32_MAX) return piximg::CONTRACT_VIOLATION;
  int rc = piximg::CloneResizedPrototype(ext, src, static_cast<int>(ew), static_cast<int>(eh));
  if (rc < 0) return rc;
  if ((rc = ZeroFillRows<T>(ext)) < 0) return rc;
  PixImg region{};
  MakeRegionView(region, ext, 0, 0, src.width, src.height, false);
  return CopyRows<T>(region, src);
}

}  // namespace

namespace piximg {

std::int64_t FHTAccumulatorHeight(std::int64_t w, std::int64_t h, AngleRangeOption aro) {
  switch (aro) {
    case ARO_0_45:
    case ARO_315_0:
    case ARO_CTR_VER: return h;
    case ARO_45_90:
    case ARO_90_135:
    case ARO_CTR_HOR: return w;
    case ARO_315_45: return 2 * h - 1;
    case ARO_45_135: return 2 * w - 1;
    case ARO_315_135: return 2 * (w + h) - 3;
  }
  return 0;
}

int ExtendFHTSource(PixImg& ext, const PixImg& src, bool vertical_family) {
  switch (ByteSizeOfPixType(src.scalar_type)) {
    case 1: return ExtendTyped<std::uint8_t>(ext, src, vertical_family);
    case 4: return ExtendTyped<std::uint32_t>(ext, src, vertical_family);
  }
  return CONTRACT_VIOLATION;
}

int GetFHTQuadrantView(PixImg& view, const PixImg& dst, int w, int h, AngleRangeOption aro,
                       AngleRangeOption quadrant) {
  std::int64_t offset = 0;
  if (aro == ARO_315_45 || aro == ARO_315_135) {
    if (quadrant == ARO_0_45) offset = h - 1;
  }
  if (aro == ARO_45_135 && quadrant == ARO_90_135) offset = w - 1;
  if (aro == ARO_315_135) {
    if (quadrant == ARO_45_90) offset = 2 * static_cast<std::int64_t>(h) - 2;
    if (quadrant == ARO_90_135) offset = 2 * static_cast<std::int64_t>(h) + w - 3;
  }
  const int rows = IsVerticalQuadrant(quadrant) ? h : w;
  MakeRegionView(view, dst, 0, static_cast<int>(offset), dst.width, rows, false);
  return 0;
}

std::int64_t FHTDeskewRotation(AngleRangeOption quadrant, std::int64_t i, std::int64_t w, std::int64_t h) {
  const float fi = static_cast<float>(i);
  const float fw = static_cast<float>(w);
  const float fh = static_cast<float>(h);
  float k = 0.0f;
  switch (quadrant) {
    case ARO_315_0: k = (fh - 0.5f) - 0.5f * fi; break;
    case ARO_0_45: k = 0.5f * fh - 0.5f * fi; break;
    case ARO_45_90: k = 0.5f * fi; break;
    case ARO_90_135: k = (0.5f * fw - 0.5f) + 0.5f * fi; break;
    case ARO_CTR_HOR: {
      const std::int64_t half = w / 2;
      k = i < half ? 0.5f * fw - 0.5f * static_cast<float>(half - 1 - i)
                   : 0.5f * fw + 0.5f * static_cast<float>(i - half);
      break;
    }
    case ARO_CTR_VER: {
      const std::int64_t half = h / 2;
      k = i < half ? 0.5f * fh + 0.5f * static_cast<float>(half - 1 - i)
                   : 0.5f * fh - 0.5f * static_cast<float>(i - half);
      break;
    }
    default: return 0;
  }
  return k > 0.0f ? static_cast<std::int64_t>(k) : 0;
}

int DeskewFHTRows(std::uint8_t* row_buffer, PixImg& rows, int w, int h, AngleRangeOption quadrant) {
  const std::int64_t pixel = static_cast<std::int64_t>(rows.channels) * ByteSizeOfPixType(rows.scalar_type);
  const std::int64_t len = pixel * rows.width;
  if (len <= 0) return 0;
  for (int i = 0; i < rows.height; ++i) {
    std::int64_t n = (FHTDeskewRotation(quadrant, i, w, h) * pixel) % len;
    if (n < 0) n += len;
    std::uint8_t* row = rows.p_zero_line + static_cast<std::int64_t>(i) * rows.stride;
    std::memcpy(row_buffer, row, static_cast<std::size_t>(len));
    std::memcpy(row + n, row_buffer, static_cast<std::size_t>(len - n));
    if (n > 0) std::memcpy(row, row_buffer + (len - n), static_cast<std::size_t>(n));
  }
  return 0;
}

template <typename TDst, typename TSrc, AngleRangeOption ARO, CoOp COOP, HoughDirectionOption HDO>
int ComputeFHTQuadrants(PixImg& dst, const PixImg& src) {
  std::vector<std::uint8_t> row_buffer;
  if constexpr (HDO == HDO_DESKEW)
    row_buffer.resize(static_cast<std::size_t>(dst.width) * static_cast<std::size_t>(dst.channels) * sizeof(TDst));
  std::uint8_t* buffer = row_buffer.data();
  const int w = src.width, h = src.height;
  if constexpr (ARO == ARO_315_45 || ARO == ARO_45_135 || ARO == ARO_315_135) {
    int rc = 0;
    if constexpr (ARO != ARO_45_135)
      if ((rc = RunFamily<TDst, TSrc, COOP, HDO>(dst, src, ARO, true, buffer)) < 0) return rc;
    if constexpr (ARO != ARO_315_45)
      if ((rc = RunFamily<TDst, TSrc, COOP, HDO>(dst, src, ARO, false, buffer)) < 0) return rc;
    return 0;
  } else {
    constexpr bool vertical = IsVerticalQuadrant(ARO);
    ImageGuard ext;
    int rc = ExtendFHTSource(ext.get(), src, vertical);
    if (rc < 0) return rc;
    // (clockwise, shear, flip) of each single quadrant and centred range.
    constexpr bool clockwise = ARO == ARO_0_45 || ARO == ARO_90_135 || ARO == ARO_CTR_HOR;
    constexpr bool flip = ARO == ARO_315_0 || ARO == ARO_45_90 || ARO == ARO_CTR_VER;
    constexpr float shear = (ARO == ARO_CTR_HOR || ARO == ARO_CTR_VER) ? 0.5f : 0.0f;
    return RunQuadrant<TDst, TSrc, COOP, HDO>(dst, ext.get(), ARO, clockwise, shear, flip, buffer, w, h);
  }
}

template <typename TDst, typename TSrc, AngleRangeOption ARO, CoOp COOP, HoughDirectionOption HDO>
int FastHoughTransform(PixImg& dst, const PixImg& src) {
  int rc = AssureImageIsAllocated<CT_CONTRACT>(dst);
  if (rc < 0) return rc;
  if ((rc = AssureImageIsAllocated<CT_CONTRACT>(src)) < 0) return rc;
  if (dst.scalar_type != PixTypeOf<TDst>::value || src.scalar_type != PixTypeOf<TSrc>::value)
    return CONTRACT_VIOLATION;
  const std::int64_t w = src.width, h = src.height;
  if (dst.width != w + h || dst.height != FHTAccumulatorHeight(w, h, ARO) || dst.channels != src.channels)
    return CONTRACT_VIOLATION;
  if (w == 0 || h == 0) return 0;
  ImageGuard independent;
  if ((rc = Unalias<TSrc>(independent.get(), src, dst)) < 0) return rc;
  return ComputeFHTQuadrants<TDst, TSrc, ARO, COOP, HDO>(dst, independent.get());
}

#define QZ_FHT_INSTANCE(TD, TS, ARO, COOP, HDO)                                          \
  template int ComputeFHTQuadrants<TD, TS, ARO, COOP, HDO>(PixImg&, const PixImg&); \
  template int FastHoughTransform<TD, TS, ARO, COOP, HDO>(PixImg&, const PixImg&);
#define QZ_FHT_BOTH_LAYOUTS(TD, TS, ARO, COOP) \
  QZ_FHT_INSTANCE(TD, TS, ARO, COOP, HDO_RAW)  \
  QZ_FHT_INSTANCE(TD, TS, ARO, COOP, HDO_DESKEW)
#define QZ_FHT_EVERY_RANGE(TD, TS, COOP)            \
  QZ_FHT_BOTH_LAYOUTS(TD, TS, ARO_0_45, COOP)    \
  QZ_FHT_BOTH_LAYOUTS(TD, TS, ARO_45_90, COOP)   \
  QZ_FHT_BOTH_LAYOUTS(TD, TS, ARO_90_135, COOP)  \
  QZ_FHT_BOTH_LAYOUTS(TD, TS, ARO_315_0, COOP)   \
  QZ_FHT_BOTH_LAYOUTS(TD, TS, ARO_315_45, COOP)  \
  QZ_FHT_BOTH_LAYOUTS(TD, TS, ARO_45_135, COOP)  \
  QZ_FHT_BOTH_LAYOUTS(TD, TS, ARO_315_135, COOP) \
  QZ_FHT_BOTH_LAYOUTS(TD, TS, ARO_CTR_HOR, COOP) \
  QZ_FHT_BOTH_LAYOUTS(TD, TS, ARO_CTR_VER, COOP)

QZ_FHT_INSTANCE(std::uint8_t, std::uint8_t, ARO_CTR_HOR, COOP_AVE, HDO_DESKEW)
QZ_FHT_INSTANCE(std::uint8_t, std::uint8_t, ARO_CTR_VER, COOP_AVE, HDO_DESKEW)
QZ_FHT_INSTANCE(std::uint16_t, std::uint8_t, ARO_315_45, COOP_ADD, HDO_DESKEW)
QZ_FHT_INSTANCE(std::uint16_t, std::uint8_t, ARO_45_135, COOP_ADD, HDO_DESKEW)
QZ_FHT_INSTANCE(std::uint16_t, std::uint8_t, ARO_CTR_HOR, COOP_ADD, HDO_DESKEW)
QZ_FHT_INSTANCE(std::uint16_t, std::uint8_t, ARO_CTR_VER, COOP_ADD, HDO_DESKEW)
QZ_FHT_INSTANCE(real32_t, std::uint8_t, ARO_0_45, COOP_ADD, HDO_RAW)
QZ_FHT_BOTH_LAYOUTS(real32_t, std::uint8_t, ARO_315_45, COOP_ADD)
QZ_FHT_BOTH_LAYOUTS(real32_t, std::uint8_t, ARO_45_135, COOP_ADD)
QZ_FHT_INSTANCE(real32_t, std::uint8_t, ARO_315_135, COOP_ADD, HDO_DESKEW)
QZ_FHT_EVERY_RANGE(std::uint32_t, std::uint32_t, COOP_ADD)
QZ_FHT_EVERY_RANGE(real32_t, real32_t, COOP_ADD)
QZ_FHT_INSTANCE(real32_t, real32_t, ARO_315_135, COOP_AVE, HDO_DESKEW)

#undef QZ_FHT_EVERY_RANGE
#undef QZ_FHT_BOTH_LAYOUTS
#undef QZ_FHT_INSTANCE

}  // namespace piximg
