#include <cstdio>
#include <cstring>

#include "nn/tensor/float_kernels.h"
#include "nn/tensor/nn_assert.h"
#include "piximg/guarded_call.h"
#include "piximg/record.h"

namespace nnalgebra {

namespace {

// A REAL32 image holding pixels.
bool IsReal32Image(const PixImg& img) {
  return img.scalar_type == TYP_REAL32 && piximg::AssureImageIsAllocated(img) == 0;
}

// Every tensor holds one image of C*H*W elements in its first column.
void CheckTensors(const std::vector<CPUMatrixFloat>& tensors, std::int32_t W, std::int32_t H,
                  std::int32_t C, const char* where) {
  NNAssert(W > 0 && H > 0 && C > 0, where);
  const std::uint64_t rows = static_cast<std::uint64_t>(C) * static_cast<std::uint64_t>(H) *
                             static_cast<std::uint64_t>(W);
  for (const CPUMatrixFloat& t : tensors)
    NNAssert(t.sampleSize() == rows && t.batchSize() >= 1 && t.isContiguous(), where);
}

// One entry per tensor; the first set up and allocated, the others cloned
// from it. A failed set-up or allocation throws before anything is written.
void PrepareImages(std::vector<PixImg>& images, std::size_t count, int width, int height,
                   int channels) {
  images.resize(count, PixImg{});
  PIXIMG_CALL(piximg::SetupPrototype(images[0], width, height, channels, TYP_REAL32,
                                     AO_PREALLOCATED));
  for (std::size_t k = 1; k < count; ++k)
    PIXIMG_CALL(piximg::ClonePrototype(images[k], images[0], AO_PREALLOCATED));
}

}  // namespace

void imgsToMat(const std::vector<PixImg>& images, IMatrix2& tensor) {
  if (images.empty()) return;
  const char* where = "imgsToMat";
  const PixImg& first = images[0];
  for (const PixImg& img : images) {
    NNAssert(img.height == first.height && img.width == first.width &&
                 img.channels == first.channels,
             where);
    NNAssert(IsReal32Image(img), where);
  }
  const std::uint64_t H = static_cast<std::uint64_t>(first.height);
  const std::uint64_t W = static_cast<std::uint64_t>(first.width);
  const std::uint64_t Ch = static_cast<std::uint64_t>(first.channels);
  const std::uint64_t K = images.size();
  // The writes below address exactly this layout.
  NNAssert(tensor.dataType() == DataType::Real32 && tensor.isContiguous() &&
               tensor.shape() == TensorShape(Ch, H, W, K),
           where);
  float* out = tensor.data<float>();
  if (K == 1 && Ch == 1) {
    for (std::uint64_t y = 0; y < H; ++y)
      std::memcpy(out + y * W, piximg::GetLine<real32_t>(first, static_cast<int>(y)), W * 4);
    return;
  }
  if (Ch == 0 || H == 0 || W == 0) return;
  for (std::uint64_t k = 0; k < K; ++k)
    for (std::uint64_t y = 0; y < H; ++y) {
      const float* line = piximg::GetLine<real32_t>(images[k], static_cast<int>(y));
      for (std::uint64_t x = 0; x < W; ++x)
        for (std::uint64_t c = 0; c < Ch; ++c) out[((c * H + y) * W + x) * K + k] = line[x * Ch + c];
    }
}

void matVToImgs(const std::vector<CPUMatrixFloat>& tensors, std::vector<PixImg>& images,
                std::int32_t W, std::int32_t H, std::int32_t C) {
  if (tensors.empty()) {
    std::printf("Return from vecsize == 0\n");
    return;
  }
  CheckTensors(tensors, W, H, C, "matVToImgs");
  PrepareImages(images, tensors.size(), W, H, C);
  const std::uint64_t plane = static_cast<std::uint64_t>(W) * static_cast<std::uint64_t>(H);
  for (std::size_t k = 0; k < tensors.size(); ++k) {
    const float* in = tensors[k].floats();
    for (std::int32_t y = 0; y < H; ++y) {
      float* line = piximg::GetLine<real32_t>(images[k], y);
      // One channel: the plane's row is the image's row.
      if (C == 1) {
        std::memcpy(line, in + static_cast<std::uint64_t>(y) * W, static_cast<std::size_t>(W) * 4);
        continue;
      }
      for (std::int32_t x = 0; x < W; ++x)
        for (std::int32_t c = 0; c < C; ++c)
          line[x * C + c] = in[c * plane + static_cast<std::uint64_t>(y) * W + x];
    }
  }
}

void matVToDIImgs(const std::vector<CPUMatrixFloat>& tensors, std::vector<PixImg>& images,
                  std::int32_t W, std::int32_t H, std::int32_t C) {
  if (tensors.empty()) {
    std::printf("Return from vecsize == 0\n");
    return;
  }
  CheckTensors(tensors, W, H, C, "matVToDIImgs");
  const std::uint64_t plane = static_cast<std::uint64_t>(W) * static_cast<std::uint64_t>(H);
  NNAssert(plane <= INT32_MAX, "matVToDIImgs");
  PrepareImages(images, tensors.size(), static_cast<int>(plane), C, 1);
  for (std::size_t k = 0; k < tensors.size(); ++k)
    for (std::int32_t c = 0; c < C; ++c)
      std::memcpy(piximg::GetLine<real32_t>(images[k], c), tensors[k].floats() + c * plane,
                  plane * 4);
}

}  // namespace nnalgebra
