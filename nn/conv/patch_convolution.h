#pragma once
// Convolution by patches, shared by the network graph's convolution layers
// and the perceptron's spatial layers. A group's input planes are interleaved
// by pixel (transposeMatrix), padded once (PadInterleavedImage), and cut into
// patches a chunk of output positions at a time; each chunk is one product of
// the group's multiplier (convolveChunk_cpu), which writes the biased dot
// products straight into the output planes. RunConvolutionPass does all of it
// for every group, on the caller's thread or on worker tasks.
//
// Layouts. Planes are row-major, channel plane after channel plane. The
// interleaved image holds the cpg channels of one pixel together; the patch of
// output position (oy, ox) is kh segments of kw x cpg elements, segment ky
// starting at padded pixel (oy*sy + ky, ox*sx): patch element k is channel c
// at kernel pixel (ky, kx) with k = (ky*kw + kx)*cpg + c. A multiplier holds
// each filter's weights in that order.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "nn/matmul/block_storage.h"
#include "nn/matmul/multiplier.h"

namespace nnalgebra {

// What the chunk worker needs of a group's pass, in the order its callers
// fill it.
struct ConvGeometry {
  std::int32_t rowLength = 0;     // elements per padded row: padded width x cpg
  std::int32_t outWidth = 0;      // OW
  std::int32_t outHeight = 0;     // OH
  std::int32_t channels = 0;      // cpg, channels of the group
  std::int32_t kernelWidth = 0;   // kw
  std::int32_t kernelHeight = 0;  // kh
  std::int32_t strideX = 0;       // sx
  std::int32_t strideY = 0;       // sy
  std::int32_t chunk = 0;         // patches per product
  std::int32_t patchChannels = 0; // cpg again: the channel count of mode 0
  std::int32_t mode = 1;          // 1: gathering from an interleaved image, the only mode
};

// The patches of output positions [start, start + count) of one group,
// gathered chunk by chunk into `patches` (room for chunk patches) and
// multiplied: out[f*OP + p] for filter f of the group and position p, with
// OP = OH*OW, from the out pointer of position 0. image: the group's
// interleaved (padded) image; bias: the group's biases or null. 0, the
// multiplier's negative result, -1 for mode 0 whose channel count is below 1,
// -3 for mode 0 otherwise, -6 for another mode, a start at or past the last
// row, or a chunk that gathers nothing. A count below 1 does nothing.
template <DataType In, DataType Out>
int convolveChunk_cpu(typename ElementOf<Out>::type* out, std::int64_t start, std::int64_t count,
                      MultiplierInterface<In, Out>& multiplier, typename ElementOf<In>::type* patches,
                      const typename ElementOf<In>::type* image,
                      const typename MultiplierInterface<In, Out>::Accumulator* bias, const ConvGeometry& geometry);

// dst (cols rows of rows elements) = transpose of src (rows rows of cols
// elements). With copyBack the result is then copied over src. unit is the
// element size in bytes and must be sizeof(T). 0, or the negative code of the
// image core's wrappers or transposition (-1 for a size that the image core
// cannot address). T: float, std::uint8_t, std::int8_t.
template <typename T>
int transposeMatrix(T* src, T* dst, int rows, int cols, int unit, bool copyBack);

// Border modes of the padding, per axis.
enum ConvBorder : std::int32_t { kBorderWrap = 1, kBorderMirror = 2 };

// Pads an interleaved image of H rows of W pixels of `channels` elements into
// dst, (H + 2*py) rows of (W + 2*px) pixels: input pixel (x, y) lands at
// (x + px, y + py). Side pads by bordersX, then pad rows (whole rows, side
// pads included) by bordersY: wrap around (1), mirror without repeating the
// edge (2), or `fill` (any other value). The caller keeps px below W and py
// below H for mirror padding and not above them for wrap padding.
template <typename T>
void PadInterleavedImage(const T* src, T* dst, std::int64_t height, std::int64_t width, std::int64_t channels,
                         std::int64_t padX, std::int64_t padY, std::int32_t bordersX, std::int32_t bordersY, T fill);

// A grouped two-dimensional convolution of one image.
struct ConvPassGeometry {
  std::int64_t channels = 0;  // C, input channels over all groups
  std::int64_t height = 0;    // H
  std::int64_t width = 0;     // W
  std::int64_t filters = 0;   // F, output channels over all groups
  std::int64_t groups = 1;    // g
  std::int64_t kernelWidth = 0, kernelHeight = 0;
  std::int64_t strideX = 1, strideY = 1;
  std::int64_t padX = 0, padY = 0;
  std::int32_t bordersX = 0, bordersY = 0;
  std::int64_t outHeight = 0, outWidth = 0;  // as the output tensor was sized
  std::int32_t chunk = -1;                   // patches per product; below 1: 240
  std::int32_t threads = 1;                  // worker tasks; 1 or less: the caller's thread
};

inline constexpr std::int32_t kDefaultConvChunk = 240;

// Products and sums of the scratch estimates: the largest count instead of a
// wrapped one, which no arena can hold.
inline std::uint64_t SaturatingMultiply(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  return __builtin_mul_overflow(a, b, &r) ? ~std::uint64_t{0} : r;
}
inline std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  return __builtin_add_overflow(a, b, &r) ? ~std::uint64_t{0} : r;
}

// The extent of the convolution grid along one axis: (n + 2*pad + stride -
// size) / stride, or 0 when the padded input is shorter than the kernel.
// stride must be at least 1 and pad not negative.
std::uint64_t ConvOutputExtent(std::uint64_t n, std::int64_t pad, std::int64_t stride, std::int64_t size);

// 0 when a pass can run on this geometry: positive kernel and strides, pads
// not negative, groups dividing C and F, the output extents of
// ConvOutputExtent, the padding limits of the mirror and wrap modes, and every
// count the chunk worker and the transposition hold in 32 bits. -1 otherwise.
int CheckConvPass(const ConvPassGeometry& geometry);

// Scratch bytes RunConvolutionPass takes from the arena with a multiplier
// scratch of multiplierBytes per worker and chunk patches per worker (the
// geometry's chunk setting, not limited by the output size), for elements of
// elementSize bytes, aligned pieces aside. Saturates instead of wrapping.
std::uint64_t ConvolutionScratchBytes(const ConvPassGeometry& geometry, std::uint64_t multiplierBytes,
                                      std::uint64_t elementSize);

// One pass over every group (checked by CheckConvPass, -1 otherwise). groups:
// one multiplier per group with its operand records set, not bound to scratch
// (the pass binds clones of them); multiplierBytes: the scratch one of them
// needs. bias: F values in the multiplier's accumulator units, or null. fill:
// the value of constant padding. Takes from storage, in order, the
// interleaved copy of a group, the padded image, then per worker a patch
// buffer and a multiplier scratch (32-byte aligned); throws "Not enough space
// in BlockStorage" when they do not fit. Returns 0 or the first negative
// result; the output planes of the groups before a failure stay written.
template <DataType In, DataType Out>
int RunConvolutionPass(const ConvPassGeometry& geometry, const typename ElementOf<In>::type* input,
                       typename ElementOf<Out>::type* output,
                       const typename MultiplierInterface<In, Out>::Accumulator* bias,
                       const std::vector<std::unique_ptr<MultiplierInterface<In, Out>>>& groups,
                       std::uint64_t multiplierBytes, typename ElementOf<In>::type fill, BlockStorage& storage);

}  // namespace nnalgebra
