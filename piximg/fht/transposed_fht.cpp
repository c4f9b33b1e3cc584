// The Fast Hough front end of the network layer: the input map is cut into
// horizontal strips (each after the first starting on the previous strip's
// last row, which then counts once), each strip is transformed over one angle
// quadrant by the recursive transform, and the quadrants' rectangles are
// summed into the output map.

#include "piximg/fht/internal/transposed_fht.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "piximg/copy.h"
#include "piximg/fht.h"
#include "piximg/flip.h"
#include "piximg/merge_image.h"
#include "piximg/record.h"
#include "piximg/transpose.h"

namespace {

using piximg::ImageGuard;

bool IsSingleQuadrant(AngleRangeOption q) {
  return q == ARO_0_45 || q == ARO_45_90 || q == ARO_90_135 || q == ARO_315_0;
}

// Output shape for an input of width w and height h (64-bit); false when the
// range is not sized here.
bool TransposedShape(std::int64_t w, std::int64_t h, AngleRangeOption aro, int p, std::int64_t* out_w,
                     std::int64_t* out_h) {
  switch (aro) {
    case ARO_0_45:
    case ARO_315_0: *out_w = w - h, *out_h = h; return true;
    case ARO_45_90:
    case ARO_90_135: *out_w = h, *out_h = w - h; return true;
    case ARO_315_45: *out_w = w - (h + 1) / 2, *out_h = (h + 1) / 2; return true;
    case ARO_45_135: *out_w = (h + 1) / 2, *out_h = w - (h + 1) / 2; return true;
    case ARO_315_135:
      if (p < 1 || p >= w) return false;
      *out_w = w - p, *out_h = p;
      return true;
    default: return false;
  }
}

// Adds the strip of `rows` input rows from row `first` (its first row counted
// as zero when clear is set) over one quadrant to acc.
int AddStrip(PixImg& acc, const PixImg& src, int first, int rows, AngleRangeOption quadrant,
             HoughDirectionOption hdo, bool clear) {
  PixImg strip{};
  if (piximg::GetRegion(strip, src, 0, first, src.width, rows) < 0) return piximg::CONTRACT_VIOLATION;
  return AddQuadrantFHT(&acc, &strip, quadrant, hdo, clear);
}

}  // namespace

int DeskewQuadrantRows(PixImg* img, real32_t* row_buffer, AngleRangeOption quadrant) {
  float slope = 0.0f, offset = 0.0f;
  const float rows = static_cast<float>(img->height);
  switch (quadrant) {
    case ARO_0_45: slope = -0.5f, offset = 0.5f * rows; break;
    case ARO_45_90: slope = 0.5f, offset = 0.0f; break;
    case ARO_90_135: slope = 0.5f, offset = 0.5f * rows - 0.5f; break;
    case ARO_315_0: slope = -0.5f, offset = rows - 0.5f; break;
    default: return piximg::CONTRACT_VIOLATION;
  }
  const std::int64_t w = img->width;
  const std::int64_t ch = img->channels;
  if (w <= 0) return 0;
  for (int i = 0; i < img->height; ++i) {
    const float product = static_cast<float>(i) * slope;
    const std::int64_t k = static_cast<std::int64_t>(product + offset) % w;
    real32_t* row = reinterpret_cast<real32_t*>(img->p_zero_line + static_cast<std::int64_t>(i) * img->stride);
    std::memcpy(row_buffer, row, static_cast<std::size_t>(w * ch) * sizeof(real32_t));
    std::memcpy(row, row_buffer + k * ch, static_cast<std::size_t>((w - k) * ch) * sizeof(real32_t));
    std::memcpy(row + (w - k) * ch, row_buffer, static_cast<std::size_t>(k * ch) * sizeof(real32_t));
  }
  return 0;
}

int AddQuadrantFHT(PixImg* dst, const PixImg* src, AngleRangeOption quadrant, HoughDirectionOption hdo,
                   bool clear_first_row) {
  if (!IsSingleQuadrant(quadrant) || dst == nullptr || src == nullptr) return piximg::CONTRACT_VIOLATION;
  if (src->scalar_type != TYP_REAL32 || piximg::AssureImageIsAllocated<CT_CONTRACT>(*src) < 0)
    return piximg::CONTRACT_VIOLATION;
  const int rows = src->height, w = src->width;
  if (rows < 1 || w <= rows) return piximg::CONTRACT_VIOLATION;
  const bool vertical = quadrant == ARO_0_45 || quadrant == ARO_315_0;
  const int out_w = vertical ? w - rows : rows;
  const int out_h = vertical ? rows : w - rows;
  if (dst->width != out_w || dst->height != out_h || dst->channels != src->channels) return piximg::CONTRACT_VIOLATION;

  ImageGuard p;
  int rc = piximg::ClonePrototype(p.get(), *src);
  if (rc < 0) return rc;
  if ((rc = CopyImageRows32(p.get(), *src)) < 0) return rc;
  if (clear_first_row) {
    PixImg first{};
    MakeRegionView(first, p.get(), 0, 0, w, 1, false);
    ZeroFillImage32(first);
  }
  if (hdo == HDO_DESKEW) {
    std::vector<real32_t> buffer(static_cast<std::size_t>(w) * static_cast<std::size_t>(src->channels));
    DeskewQuadrantRows(&p.get(), buffer.data(), quadrant);
  }
  // The near-horizontal quadrants transform the transposed strip and transpose
  // the result back; the same sums come from the strip itself with the drift
  // direction of the transposition, which leaves one transposition of the
  // kept rectangle.
  const bool upside_down = quadrant == ARO_315_0 || quadrant == ARO_45_90;
  if (upside_down && (rc = FlipImageInPlace32(p.get(), DO_VERTICAL)) < 0) return rc;
  const bool clockwise = quadrant == ARO_315_0 || quadrant == ARO_90_135;
  ImageGuard q;
  if ((rc = piximg::ClonePrototype(q.get(), p.get())) < 0) return rc;
  if ((rc = RecursiveFastHoughTransform(&q.get(), &p.get(), COOP_ADD, true, clockwise, 0.0f)) < 0) return rc;
  PixImg kept{};
  MakeRegionView(kept, q.get(), 0, 0, w - rows, rows, false);
  if (vertical) return MergeImage(dst, dst, &kept, BIOP_ADD);
  ImageGuard turned;
  if ((rc = piximg::CloneTransposedPrototype(turned.get(), kept)) < 0) return rc;
  TransposeImage32(turned.get(), kept);
  return MergeImage(dst, dst, &turned.get(), BIOP_ADD);
}

int CloneTransposedFHTPrototype(PixImg* dst, const PixImg* proto, AngleRangeOption aro, int p) {
  if (dst == nullptr || proto == nullptr) return piximg::CONTRACT_VIOLATION;
  std::int64_t w = 0, h = 0;
  if (!TransposedShape(proto->width, proto->height, aro, p, &w, &h)) return piximg::CONTRACT_VIOLATION;
  if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) return piximg::CONTRACT_VIOLATION;
  return piximg::CloneResizedPrototype(*dst, *proto, static_cast<int>(w), static_cast<int>(h));
}

int TransposedFastHoughTransform(PixImg* dst, const PixImg* src, AngleRangeOption aro, HoughDirectionOption hdo,
                                 int p) {
  if (dst == nullptr || src == nullptr) return piximg::CONTRACT_VIOLATION;
  int rc = piximg::ZeroFill<real32_t>(*dst);
  if (rc < 0) return rc;
  if (aro == ARO_CTR_HOR || aro == ARO_CTR_VER) return MR_NOT_IMPLEMENTED;
  if (aro < ARO_0_45 || aro > ARO_CTR_VER) return MR_INTERNAL_ERROR;
  if (src->scalar_type != TYP_REAL32 || piximg::AssureImageIsAllocated<CT_CONTRACT>(*src) < 0 ||
      src->width < 1 || src->height < 1)
    return piximg::CONTRACT_VIOLATION;
  const std::int64_t w = src->width, h = src->height;
  std::int64_t out_w = 0, out_h = 0;
  if (!TransposedShape(w, h, aro, p, &out_w, &out_h) || out_w != dst->width || out_h != dst->height ||
      src->channels != dst->channels)
    return piximg::CONTRACT_VIOLATION;
  if (aro == ARO_315_135 && h < 2 * w - 3) return piximg::CONTRACT_VIOLATION;
  // The transform reads src while the output is written: src must not share
  // pixels with dst.
  if (CheckImageOverlap(*src, *dst) != 1) return piximg::CONTRACT_VIOLATION;
  if (aro <= ARO_315_0) return AddQuadrantFHT(dst, src, aro, hdo);

  ImageGuard acc;
  if ((rc = piximg::ClonePrototype(acc.get(), *dst)) < 0) return rc;
  ZeroFillImage32(acc.get());
  if (aro == ARO_315_135) {
    const int top = p, lower = static_cast<int>(w) - p;
    if ((rc = AddStrip(acc.get(), *src, 0, top, ARO_315_0, hdo, false)) < 0) return rc;
    if ((rc = AddStrip(acc.get(), *src, top - 1, top, ARO_0_45, hdo, true)) < 0) return rc;
    if ((rc = AddStrip(acc.get(), *src, 2 * top - 2, lower, ARO_45_90, hdo, true)) < 0) return rc;
    if ((rc = AddStrip(acc.get(), *src, 2 * top - 2 + lower - 1, lower, ARO_90_135, hdo, true)) < 0) return rc;
  } else {
    const int b = static_cast<int>((h + 1) / 2);
    const AngleRangeOption upper = aro == ARO_315_45 ? ARO_315_0 : ARO_45_90;
    const AngleRangeOption below = aro == ARO_315_45 ? ARO_0_45 : ARO_90_135;
    if ((rc = AddStrip(acc.get(), *src, 0, b, upper, hdo, false)) < 0) return rc;
    if ((rc = AddStrip(acc.get(), *src, b - 1, b, below, hdo, true)) < 0) return rc;
  }
  rc = MergeImage(dst, &acc.get(), dst, BIOP_ADD);
  return rc < 0 ? rc : 0;
}
