// The structure tensor: derivatives, products and smoothing chained over
// temporaries shaped like the source. Every step is an image-core operation
// of its own (the gradient, the real32 element arithmetic, the box mean or
// the real32 Gaussian), so the tensor adds no arithmetic of its own.

#include "piximg/structure_tensor.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "piximg/box_filter.h"
#include "piximg/edge_arith.h"
#include "piximg/filter/gauss_kernels.h"
#include "piximg/gradient.h"
#include "piximg/record.h"

namespace {

using piximg::ImageGuard;

// Half-widths above this make the running sums' first window, and the
// Gaussian's taps, a practical hang.
constexpr int kMaxHalfWidth = 1 << 20;

struct Smoothing {
  bool box;
  float sigma_x, sigma_y;
  int Run(PixImg& dst, const PixImg& src) const {
    if (box)
      return BoxMeanFilterReal32Kernel(dst, src, static_cast<int>(sigma_x), static_cast<int>(sigma_y));
    return GaussFilterKernel<real32_t, BO_SYMMETRIC>(dst, src, -1, -1, sigma_x, sigma_y, nullptr);
  }
};

int ComputeStructureTensor(PixImg& j11, PixImg& j12, PixImg& j22, const PixImg& src, const Smoothing& s,
                           bool centred) {
  ImageGuard gx, gy, product;
  for (ImageGuard* g : {&gx, &gy, &product})
    if (piximg::ClonePrototype(g->get(), src) < 0) return piximg::MEMORY_ERROR;
  int rc = CentralDifferenceGradient(&gx.get(), &gy.get(), src);
  if (rc < 0) return rc;
  const struct {
    PixImg* out;
    const PixImg* a;
    const PixImg* b;
  } terms[] = {{&j11, &gx.get(), &gx.get()}, {&j12, &gx.get(), &gy.get()}, {&j22, &gy.get(), &gy.get()}};
  for (const auto& t : terms) {
    if ((rc = MultiplyImagesReal32(&product.get(), t.a, t.b)) < 0) return rc;
    if ((rc = s.Run(*t.out, product.get())) < 0) return rc;
  }
  if (!centred) return 0;
  // The smoothed derivatives replace the derivatives, which are not needed
  // any more.
  ImageGuard mx, my;
  for (ImageGuard* g : {&mx, &my})
    if (piximg::ClonePrototype(g->get(), src) < 0) return piximg::MEMORY_ERROR;
  if ((rc = s.Run(mx.get(), gx.get())) < 0 || (rc = s.Run(my.get(), gy.get())) < 0) return rc;
  const struct {
    PixImg* out;
    const PixImg* a;
    const PixImg* b;
  } means[] = {{&j11, &mx.get(), &mx.get()}, {&j12, &mx.get(), &my.get()}, {&j22, &my.get(), &my.get()}};
  for (const auto& t : means) {
    if ((rc = MultiplyImagesReal32(&product.get(), t.a, t.b)) < 0) return rc;
    if ((rc = SubtractImagesReal32(t.out, t.out, &product.get())) < 0) return rc;
  }
  return 0;
}

bool SameFormat(const PixImg& a, const PixImg& b) {
  return a.width == b.width && a.height == b.height && a.channels == b.channels && a.scalar_type == b.scalar_type;
}

bool SigmaAllowed(float sigma, bool box) {
  if (!std::isfinite(sigma) || sigma < 0.0f) return false;
  if (box) return sigma < static_cast<float>(kMaxHalfWidth + 1);
  return sigma == 0.0f || GaussDerivedWing(sigma) <= kMaxHalfWidth;
}

}  // namespace

int SubtractImagesReal32(PixImg* dst, const PixImg* a, const PixImg* b) { return MergeImageDifReal32(dst, a, b); }

int MultiplyImagesReal32(PixImg* dst, const PixImg* a, const PixImg* b) { return MergeImageMulReal32(dst, a, b); }

int BoxMeanFilterReal32Kernel(PixImg& dst, const PixImg& src, int half_x, int half_y) {
  if (src.scalar_type != TYP_REAL32) return piximg::CONTRACT_VIOLATION;
  return AverFilterImage(&dst, &src, half_x, half_y, BO_SYMMETRIC);
}

int CentralDifferenceGradient(PixImg* dx, PixImg* dy, const PixImg& src) {
  if (src.scalar_type != TYP_REAL32 || piximg::AssureImageIsAllocated<CT_CONTRACT>(src) < 0)
    return piximg::CONTRACT_VIOLATION;
  for (const PixImg* d : {dx, dy}) {
    if (d == nullptr) continue;
    if (piximg::AssureImageIsAllocated<CT_CONTRACT>(*d) < 0 || !SameFormat(*d, src) ||
        (IsImageNonEmpty(src) && CheckImageOverlap(*d, src) != 1))
      return piximg::CONTRACT_VIOLATION;
  }
  if (dx != nullptr && dy != nullptr && IsImageNonEmpty(src) && CheckImageOverlap(*dx, *dy) != 1)
    return piximg::CONTRACT_VIOLATION;
  return CentralDifferenceGradientReal32(dx, dy, &src);
}

int StructureTensor(PixImg& j11, PixImg& j12, PixImg& j22, const PixImg& src, bool box_smoothing, bool centred,
                    real32_t sigma_x, real32_t sigma_y, const void* reserved) {
  for (const PixImg* img : {&std::as_const(j11), &std::as_const(j12), &std::as_const(j22), &src}) {
    const int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(*img);
    if (rc < 0) return rc;
  }
  if (src.scalar_type != TYP_REAL32 || !SameFormat(src, j11) || !SameFormat(src, j12) || !SameFormat(src, j22))
    return piximg::CONTRACT_VIOLATION;
  if (reserved != nullptr || !SigmaAllowed(sigma_x, box_smoothing) || !SigmaAllowed(sigma_y, box_smoothing))
    return piximg::CONTRACT_VIOLATION;
  if (!IsImageNonEmpty(src)) return 0;
  if (CheckImageOverlap(j11, j12) != 1 || CheckImageOverlap(j11, j22) != 1 || CheckImageOverlap(j12, j22) != 1)
    return piximg::CONTRACT_VIOLATION;
  // A source that is one of the outputs is read from one copy; a partial
  // overlap with any output is refused before anything is written.
  for (const PixImg* out : {&j11, &j12, &j22})
    if (CheckImageOverlap(src, *out) < 0) return piximg::CONTRACT_VIOLATION;
  ImageGuard copy;
  const PixImg* source = &src;
  for (const PixImg* out : {&j11, &j12, &j22}) {
    if (CheckImageOverlap(src, *out) == 0) {
      const int rc = UnaliasSourceImage32(copy.get(), src, *out);
      if (rc < 0) return rc;
      source = &copy.get();
      break;
    }
  }
  return ComputeStructureTensor(j11, j12, j22, *source, Smoothing{box_smoothing, sigma_x, sigma_y}, centred);
}
