// Path choice of the scaler's drivers: shrink only, enlarge only, or shrink
// the shrinking axis into a temporary and enlarge the other from it.
// Shrinking always comes first, so the enlarging pass works on the smaller
// intermediate.

#include <cstdint>

#include "piximg/internal/scratch.h"
#include "piximg/scale.h"

namespace {

using piximg_internal::Scratch;
using piximg_internal::ScratchLayout;
using piximg_internal::TemporaryImage;
using piximg_internal::TemporaryImageBytes;

using Pass = int (*)(PixImg&, const PixImg&);

// Small temporaries (the images of character cells and text lines) stay on
// the stack.
constexpr std::size_t kInlineBytes = 16384;

int Drive(PixImg& dst, const PixImg& src, Pass shrink, Pass enlarge) {
  if (dst.width == 0 || dst.height == 0) return 0;
  if (src.width == 0 || src.height == 0) return piximg::CONTRACT_VIOLATION;
  const bool wider = dst.width > src.width;
  const bool taller = dst.height > src.height;
  if (!wider && !taller) return shrink(dst, src);
  const bool narrower = dst.width < src.width;
  const bool shorter = dst.height < src.height;
  if (!narrower && !shorter) return enlarge(dst, src);
  // One axis grows, the other shrinks: the shrinking axis goes first, into a
  // temporary of the destination's size along it and the source's along the
  // other.
  const int width = narrower ? dst.width : src.width;
  const int height = shorter ? dst.height : src.height;
  ScratchLayout layout;
  const std::uint64_t at = layout.Add(TemporaryImageBytes(src.scalar_type, width, height,
                                                          src.channels));
  Scratch<kInlineBytes> scratch;
  if (!scratch.Reserve(layout)) return piximg::MEMORY_ERROR;
  PixImg middle =
      TemporaryImage(scratch.At<std::uint8_t>(at), src.scalar_type, width, height, src.channels);
  if (const int rc = shrink(middle, src); rc < 0) return rc;
  return enlarge(dst, middle);
}

}  // namespace

int ScaleImagePixel8(PixImg& dst, const PixImg& src) {
  return Drive(dst, src, ShrinkImageArea8, ResampleNearest8);
}

int ScaleImageSubpixel8(PixImg& dst, const PixImg& src) {
  return Drive(dst, src, ShrinkImageArea8, ResampleBilinear8);
}

int ScaleImagePixelReal32(PixImg& dst, const PixImg& src) {
  return Drive(dst, src, ShrinkImageAreaReal32, ResampleNearestReal32);
}

int ScaleImageSubpixelReal32(PixImg& dst, const PixImg& src) {
  return Drive(dst, src, ShrinkImageAreaReal32, ResampleBilinearReal32);
}
