// The chunk worker: gathers the patches of a run of output positions and
// hands them to the multiplier a chunk at a time.

#include <algorithm>
#include <cstring>

#include "nn/conv/patch_convolution.h"

namespace nnalgebra {

namespace {

// Segments of a few elements (depth-wise groups, narrow kernels) are copied
// inline: a library call per segment would cost more than the copy.
template <typename T>
inline void CopySegment(T* to, const T* from, std::int64_t count, std::size_t bytes) {
  if (count <= 16) {
    for (std::int64_t i = 0; i < count; ++i) to[i] = from[i];
  } else {
    std::memcpy(to, from, bytes);
  }
}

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
  // A 1x1 kernel at stride 1 reads each output position's own pixel, and
  // the padded rows are exactly as long as the output rows: the patches of
  // consecutive positions already lie back to back in the image.
  const bool inPlace = g.kernelWidth == 1 && g.kernelHeight == 1 && g.strideX == 1 && g.strideY == 1 &&
                       static_cast<std::int64_t>(g.rowLength) == ow * g.channels;
  std::int64_t row = start / ow;
  std::int64_t col = start % ow;
  out += start;
  if (inPlace) {
    if (row >= g.outHeight || start + count > positions) return -6;
    for (std::int64_t done = 0; done < count;) {
      const std::int64_t n = std::min<std::int64_t>(count - done, g.chunk);
      if (n < 1) return -6;
      const int rc = multiplier.Multiply(n, out + done, static_cast<std::size_t>(positions),
                                         image + (start + done) * depth, static_cast<std::size_t>(depth), bias);
      if (rc < 0) return rc;
      done += n;
    }
    return 0;
  }
  for (;;) {
    const std::int64_t want = std::min<std::int64_t>(count, g.chunk);
    if (row >= g.outHeight) return -6;
    std::int64_t gathered = 0;
    Element* patch = patches;
    while (gathered < want && row < g.outHeight) {
      const Element* from = image + row * g.strideY * static_cast<std::int64_t>(g.rowLength) + col * pixelStep;
      for (std::int32_t ky = 0; ky < g.kernelHeight; ++ky) {
        CopySegment(patch, from, segment, segmentBytes);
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
