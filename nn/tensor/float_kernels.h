#pragma once
// Kernels that several layers share, and the conversions between REAL32
// images and tensors that the network applier uses. None keeps state. Tensors
// are addressed as ((c*H + y)*W + x)*N + n and must be contiguous, except for
// argmax, which follows the row stride. Every check fails through NNAssert
// with the kernel's name.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "nn/tensor/cpu_matrix_float.h"
#include "nn/tensor/scratch_buffer.h"
#include "piximg/pix_img.h"

namespace nnalgebra {

// Batch normalisation over the C channels of X into Y. Inference: with track,
// Y = (X - M)/sqrt(V + eps) per channel; then Y = Y*G + B. Training: the
// batch's mean and biased variance normalise X, Z receives the normalised
// values, and with track M and V move towards them by mom. Temporaries come
// from scratch. X and Y keep their dims.
void SBN_passF(IMatrix2& X, IMatrix2& Y, IMatrix2& Z, const IMatrix2& G, const IMatrix2& B,
               bool infer, float eps, float mom, std::int32_t C, bool track, IMatrix2& M,
               IMatrix2& V, ScratchBuffer& scratch);

// Detection loss over groups of five channels per column (objectness, two
// position, two size values) of predictions P against targets T; L receives
// the per-element loss, stats {total, objectness, position, size} the
// column averages. A target objectness below -1e-10 leaves its group out.
// Defined for W = H = 1; the three floats are not read.
void SimpleLossFpropCPU(IMatrix2& L, const IMatrix2& P, const IMatrix2& T, std::int32_t W,
                        std::int32_t H, std::vector<float>& stats, float, float, float);
// Its gradient with respect to P; wPos weights the position pair and wSize
// the size pair. stats and the last float are not read.
void SimpleLossBpropCPU(IMatrix2& G, const IMatrix2& P, const IMatrix2& T, std::int32_t W,
                        std::int32_t H, const std::vector<float>& stats, float wPos, float wSize,
                        float);

// D[dc0 + c][dy0 + y][dx0 + x][n] += S[sc0 + c][sy0 + y][sx0 + x][n] over the
// w x h x ch window; the window must lie inside both tensors, which share N.
void addWindowCPU(const IMatrix2& S, IMatrix2& D, std::uint64_t sx0, std::uint64_t sy0,
                  std::uint64_t sc0, std::uint64_t dx0, std::uint64_t dy0, std::uint64_t dc0,
                  std::uint64_t w, std::uint64_t h, std::uint64_t ch);

// Nearest-neighbour upsampling by integer factors: out[c][y*sy + dy][x*sx + dx]
// = in[c][y][x]. The quantised forms also copy the N per-column records
// (scales for LinQuantI32). One instance per element type.
template <DataType T>
void doUpsampleCPU(const IMatrix2& in, IMatrix2& out, std::uint64_t inW, std::uint64_t inH,
                   std::uint64_t inC, std::uint64_t outW, std::uint64_t outH, std::uint64_t outC,
                   std::int32_t sx, std::int32_t sy);

// Keeps, per column, the window of about (wx + 1) x (wy + 1) positions around
// the first maximum of the one-channel W x H plane; everything else becomes
// the fill ("zero" or "neg_inf", the lowest finite float).
void applyMaxWindowCPU(IMatrix2& out, const IMatrix2& in, std::pair<std::int32_t, std::int32_t> window,
                       std::uint64_t C, std::uint64_t W, std::uint64_t H, const std::string& fill);

// Axis 0: per column, the first row holding the largest value above the
// lowest finite float, or -1.
std::vector<std::int32_t> argmax(int axis, const IMatrix2& tensor);

// K REAL32 images of H x W pixels and Ch interleaved channels into the
// {Ch, H, W, K} tensor: channels become planes, images batch columns.
void imgsToMat(const std::vector<PixImg>& images, IMatrix2& tensor);
// One interleaved REAL32 image of W x H pixels and C channels per tensor (of
// C*H*W rows); the images are allocated here and must hold no pixels.
void matVToImgs(const std::vector<CPUMatrixFloat>& tensors, std::vector<PixImg>& images,
                std::int32_t W, std::int32_t H, std::int32_t C);
// One one-channel REAL32 image per tensor with a line of W*H samples per
// channel plane.
void matVToDIImgs(const std::vector<CPUMatrixFloat>& tensors, std::vector<PixImg>& images,
                  std::int32_t W, std::int32_t H, std::int32_t C);

}  // namespace nnalgebra
