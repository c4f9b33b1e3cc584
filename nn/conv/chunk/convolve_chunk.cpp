// The chunk worker: gathers the patches of a run of output positions and
// hands them to the multiplier a chunk at a time.

#include <algorithm>
#include <cstring>

#include "nn/conv/patch_convolution.h"

namespace nnalgebra {

namespace {

int CheckMode(const ConvGeometry& g) {
  if (g.mode == 1) return 0;
  // Mode 0 (gathering from planes) is not built.
  if (g.mode == 0) return g.patchChannels < 1 ? -1 : -3;
  return -6;
}

}  // namespace

template <DataType In, DataType Out>
int convolveChunk_cpu(typename ElementOf<Out>::type* out, std::int64_t start, std::int64_t count,
                      MultiplierInterface<In, Out>& multiplier, typename ElementOf<In>::type* patches,
                      const typename ElementOf<In>::type* image,
                      const typename MultiplierInterface<In, Out>::Accumulator* bias, const ConvGeometry& g) {
  using Element = typename ElementOf<In>::type;
  if (count < 1) return 0;
  if (const int rc = CheckMode(g); rc != 0) return rc;
  if (g.outWidth < 1 || start < 0) return -6;
  const std::int64_t ow = g.outWidth;
  const std::int64_t positions = ow * g.outHeight;
  const std::int64_t segment = static_cast<std::int64_t>(g.kernelWidth) * g.channels;
  const std::int64_t depth = segment * g.kernelHeight;
  const std::int64_t pixelStep = static_cast<std::int64_t>(g.strideX) * g.channels;
  const std::size_t segmentBytes = static_cast<std::size_t>(segment) * sizeof(Element);
  std::int64_t row = start / ow;
  std::int64_t col = start % ow;
  out += start;
  for (;;) {
    const std::int64_t want = std::min<std::int64_t>(count, g.chunk);
    if (row >= g.outHeight) return -6;
    std::int64_t gathered = 0;
    Element* patch = patches;
    while (gathered < want && row < g.outHeight) {
      const Element* from = image + row * g.strideY * static_cast<std::int64_t>(g.rowLength) + col * pixelStep;
      for (std::int32_t ky = 0; ky < g.kernelHeight; ++ky) {
        std::memcpy(patch, from, segmentBytes);
        patch += segment;
        from += g.rowLength;
      }
      ++gathered;
      if (++col == ow) {
        col = 0;
        ++row;
      }
    }
    if (gathered == 0) return -6;
    const int rc = multiplier.Multiply(gathered, out, static_cast<std::size_t>(positions), patches,
                                       static_cast<std::size_t>(depth), bias);
    if (rc < 0) return rc;
    count -= gathered;
    out += gathered;
    if (count == 0) return 0;
    if (const int mode = CheckMode(g); mode != 0) return mode;
  }
}

#define QZ_CONVOLVE_CHUNK(In, Out)                                                                                  \
  template int convolveChunk_cpu<In, Out>(ElementOf<Out>::type*, std::int64_t, std::int64_t,                       \
                                          MultiplierInterface<In, Out>&, ElementOf<In>::type*,                      \
                                          const ElementOf<In>::type*,                                               \
                                          const MultiplierInterface<In, Out>::Accumulator*, const ConvGeometry&);
QZ_CONVOLVE_CHUNK(Real32, Real32)
QZ_CONVOLVE_CHUNK(LinQuantU8, LinQuantI32)
QZ_CONVOLVE_CHUNK(LinQuantU8, LinQuantU8)
QZ_CONVOLVE_CHUNK(LinQuantU8, LinQuantS5)
QZ_CONVOLVE_CHUNK(LinQuantS5, LinQuantI32)
QZ_CONVOLVE_CHUNK(LinQuantS5, LinQuantS5)
QZ_CONVOLVE_CHUNK(LinQuantS5, LinQuantU8)
#undef QZ_CONVOLVE_CHUNK

}  // namespace nnalgebra
