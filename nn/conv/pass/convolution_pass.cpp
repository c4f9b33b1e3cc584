// The grouped convolution pass over the multipliers: per group, interleave,
// pad once, and convolve the output positions on the caller's thread or split
// into one contiguous range per worker task.

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

#include "arch/task_group.h"
#include "nn/conv/patch_convolution.h"

namespace nnalgebra {

namespace {

using ParallelUtils = qz::arch::parallel_internal::TbbParallelUtils;
using TaskGroup = ParallelUtils::TaskGroup;

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr auto SatMul = SaturatingMultiply;
constexpr auto SatAdd = SaturatingAdd;

std::uint64_t NonNegative(std::int64_t v) { return v < 0 ? 0 : static_cast<std::uint64_t>(v); }

// Product of counts that must stay within int32, or -1.
std::int64_t Product32(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r) || r > kInt32Max) return -1;
  return r;
}

bool PaddingFits(std::int64_t pad, std::int32_t border, std::int64_t extent) {
  if (pad == 0) return true;
  if (border == kBorderMirror) return pad < extent;
  if (border == kBorderWrap) return pad <= extent;
  return true;
}

std::int32_t ChunkOf(std::int32_t configured) { return configured < 1 ? kDefaultConvChunk : configured; }

}  // namespace

std::uint64_t ConvOutputExtent(std::uint64_t n, std::int64_t pad, std::int64_t stride, std::int64_t size) {
  if (stride < 1 || pad < 0 || size < 0) return 0;
  const std::uint64_t padded = SatAdd(n, SatMul(2, static_cast<std::uint64_t>(pad)));
  const std::uint64_t kernel = static_cast<std::uint64_t>(size);
  if (padded < kernel) return 0;
  return (padded - kernel) / static_cast<std::uint64_t>(stride) + 1;
}

int CheckConvPass(const ConvPassGeometry& g) {
  if (g.kernelWidth < 1 || g.kernelHeight < 1 || g.strideX < 1 || g.strideY < 1 || g.padX < 0 || g.padY < 0)
    return -1;
  if (g.groups < 1 || g.channels < 1 || g.filters < 1 || g.height < 0 || g.width < 0) return -1;
  if (g.channels % g.groups != 0 || g.filters % g.groups != 0) return -1;
  if (g.outHeight != static_cast<std::int64_t>(ConvOutputExtent(static_cast<std::uint64_t>(g.height), g.padY,
                                                                  g.strideY, g.kernelHeight)) ||
      g.outWidth != static_cast<std::int64_t>(
                        ConvOutputExtent(static_cast<std::uint64_t>(g.width), g.padX, g.strideX, g.kernelWidth)))
    return -1;
  if (!PaddingFits(g.padX, g.bordersX, g.width) || !PaddingFits(g.padY, g.bordersY, g.height)) return -1;
  const std::int64_t cpg = g.channels / g.groups;
  // The chunk worker's geometry, the transposition's sizes and the patch
  // length are 32-bit counts.
  const std::int64_t paddedWidth = g.width + 2 * g.padX;
  const std::int64_t paddedHeight = g.height + 2 * g.padY;
  if (Product32(paddedWidth, cpg) < 0 || paddedHeight > kInt32Max || g.outWidth > kInt32Max ||
      g.outHeight > kInt32Max || g.kernelWidth > kInt32Max || g.kernelHeight > kInt32Max ||
      g.strideX > kInt32Max || g.strideY > kInt32Max || cpg > kInt32Max)
    return -1;
  if (Product32(Product32(g.kernelWidth, g.kernelHeight), cpg) < 0 || Product32(g.height, g.width) < 0) return -1;
  if (Product32(g.outHeight, g.outWidth) < 0) return -1;
  return 0;
}

std::uint64_t ConvolutionScratchBytes(const ConvPassGeometry& g, std::uint64_t multiplierBytes,
                                      std::uint64_t elementSize) {
  const std::uint64_t groups = g.groups < 1 ? 1 : static_cast<std::uint64_t>(g.groups);
  const std::uint64_t cpg = NonNegative(g.channels) / groups;
  const std::uint64_t threads = g.threads < 1 ? 1 : static_cast<std::uint64_t>(g.threads);
  const std::uint64_t chunk = static_cast<std::uint64_t>(ChunkOf(g.chunk));
  const std::uint64_t h = NonNegative(g.height), w = NonNegative(g.width);
  const std::uint64_t hp = SatAdd(h, SatMul(2, NonNegative(g.padY)));
  const std::uint64_t wp = SatAdd(w, SatMul(2, NonNegative(g.padX)));
  const std::uint64_t patch =
      SatMul(SatMul(SatMul(SatMul(elementSize, NonNegative(g.kernelWidth)), NonNegative(g.kernelHeight)), cpg), chunk);
  const std::uint64_t perWorker = SatAdd(multiplierBytes, patch);
  const std::uint64_t images = SatMul(SatMul(elementSize, cpg), SatAdd(SatMul(hp, wp), SatMul(h, w)));
  return SatAdd(SatMul(threads, perWorker), images);
}

template <DataType In, DataType Out>
int RunConvolutionPass(const ConvPassGeometry& g, const typename ElementOf<In>::type* input,
                       typename ElementOf<Out>::type* output,
                       const typename MultiplierInterface<In, Out>::Accumulator* bias,
                       const std::vector<std::unique_ptr<MultiplierInterface<In, Out>>>& groups,
                       std::uint64_t multiplierBytes, typename ElementOf<In>::type fill, BlockStorage& storage) {
  using Element = typename ElementOf<In>::type;
  using Multiplier = MultiplierInterface<In, Out>;
  if (CheckConvPass(g) != 0 || groups.size() != static_cast<std::size_t>(g.groups)) return -1;
  const std::int64_t cpg = g.channels / g.groups;
  const std::int64_t planeSize = g.height * g.width;
  const std::int64_t filtersPerGroup = g.filters / g.groups;
  const std::int64_t positions = g.outHeight * g.outWidth;
  const std::int64_t paddedWidth = g.width + 2 * g.padX;
  const std::int64_t paddedHeight = g.height + 2 * g.padY;
  const std::int64_t depth = g.kernelWidth * g.kernelHeight * cpg;
  const std::int64_t chunk = std::min<std::int64_t>(ChunkOf(g.chunk), positions);
  const std::int32_t threads = std::max<std::int32_t>(1, g.threads);

  const BlockBuffer<Element> interleaved(
      storage.Allocate<Element>(static_cast<std::size_t>(planeSize * cpg), 32));
  const BlockBuffer<Element> padded(
      storage.Allocate<Element>(static_cast<std::size_t>(paddedWidth * paddedHeight * cpg), 32));
  std::vector<BlockBuffer<Element>> patches;
  std::vector<std::shared_ptr<BlockReserve>> scratch;
  for (std::int32_t t = 0; t < threads; ++t) {
    patches.emplace_back(storage.Allocate<Element>(static_cast<std::size_t>(depth * chunk), 32));
    scratch.push_back(storage.Allocate<std::uint8_t>(static_cast<std::size_t>(multiplierBytes), 32));
  }

  ConvGeometry geometry;
  geometry.rowLength = static_cast<std::int32_t>(paddedWidth * cpg);
  geometry.outWidth = static_cast<std::int32_t>(g.outWidth);
  geometry.outHeight = static_cast<std::int32_t>(g.outHeight);
  geometry.channels = static_cast<std::int32_t>(cpg);
  geometry.kernelWidth = static_cast<std::int32_t>(g.kernelWidth);
  geometry.kernelHeight = static_cast<std::int32_t>(g.kernelHeight);
  geometry.strideX = static_cast<std::int32_t>(g.strideX);
  geometry.strideY = static_cast<std::int32_t>(g.strideY);
  geometry.chunk = static_cast<std::int32_t>(chunk);
  geometry.patchChannels = static_cast<std::int32_t>(cpg);
  geometry.mode = 1;

  std::unique_ptr<TaskGroup> tasks;
  if (threads > 1) tasks = std::make_unique<TaskGroup>(-1, ParallelUtils::GetMaxConcurrency(), false);

  for (std::int64_t j = 0; j < g.groups; ++j) {
    const Element* planes = input + j * cpg * planeSize;
    auto* out = output + j * filtersPerGroup * positions;
    const auto* groupBias = bias != nullptr ? bias + j * filtersPerGroup : nullptr;
    if (cpg == 1) {
      if (planeSize > 0) std::memcpy(interleaved.data, planes, static_cast<std::size_t>(planeSize) * sizeof(Element));
    } else if (planeSize > 0) {
      // The transposition only reads its source when nothing is copied back.
      const int rc = transposeMatrix<Element>(const_cast<Element*>(planes), interleaved.data,
                                              static_cast<int>(cpg), static_cast<int>(planeSize),
                                              static_cast<int>(sizeof(Element)), false);
      if (rc < 0) return rc;
    }
    const Element* image = interleaved.data;
    if (g.padX != 0 || g.padY != 0) {
      PadInterleavedImage<Element>(interleaved.data, padded.data, g.height, g.width, cpg, g.padX, g.padY,
                                   g.bordersX, g.bordersY, fill);
      image = padded.data;
    }
    if (threads <= 1) {
      const std::unique_ptr<Multiplier> worker = groups[static_cast<std::size_t>(j)]->Clone();
      int rc = worker->SetScratch(*scratch[0]);
      if (rc < 0) return rc;
      rc = convolveChunk_cpu<In, Out>(out, 0, positions, *worker, patches[0].data, image, groupBias, geometry);
      if (rc < 0) return rc;
      continue;
    }
    // Shares are whole multiples of the multipliers' tallest row tile, so a
    // worker never ends on a single-row tile (whose float sum is split over
    // vector lanes) where the single-threaded pass has a taller one: the
    // threaded result is the single-threaded one bit for bit.
    constexpr std::int64_t kShareAlignment = 16;
    const std::int64_t share =
        ((positions + threads - 1) / threads + kShareAlignment - 1) / kShareAlignment * kShareAlignment;
    std::vector<std::unique_ptr<Multiplier>> workers;
    for (std::int32_t t = 0; t < threads; ++t) workers.push_back(groups[static_cast<std::size_t>(j)]->Clone());
    std::mutex errorMutex;
    int error = 0;
    for (std::int32_t t = 0; t < threads; ++t) {
      tasks->ScheduleTask([&, t] {
        Multiplier& worker = *workers[static_cast<std::size_t>(t)];
        int rc = worker.SetScratch(*scratch[static_cast<std::size_t>(t)]);
        if (rc == 0) {
          const std::int64_t start = t * share;
          const std::int64_t count = std::min(share, positions - start);
          if (count >= 1)
            rc = convolveChunk_cpu<In, Out>(out, start, count, worker, patches[static_cast<std::size_t>(t)].data,
                                            image, groupBias, geometry);
        }
        if (rc != 0) {
          const std::lock_guard<std::mutex> lock(errorMutex);
          error = rc;
        }
      });
    }
    tasks->RunScheduledTasks();
    if (error != 0) return error;
  }
  return 0;
}

#define QZ_CONVOLUTION_PASS(In, Out)                                                                      \
  template int RunConvolutionPass<In, Out>(                                                              \
      const ConvPassGeometry&, const ElementOf<In>::type*, ElementOf<Out>::type*,                          \
      const MultiplierInterface<In, Out>::Accumulator*,                                                    \
      const std::vector<std::unique_ptr<MultiplierInterface<In, Out>>>&, std::uint64_t, ElementOf<In>::type, \
      BlockStorage&);
QZ_CONVOLUTION_PASS(Real32, Real32)
QZ_CONVOLUTION_PASS(LinQuantU8, LinQuantI32)
QZ_CONVOLUTION_PASS(LinQuantU8, LinQuantU8)
QZ_CONVOLUTION_PASS(LinQuantU8, LinQuantS5)
QZ_CONVOLUTION_PASS(LinQuantS5, LinQuantI32)
QZ_CONVOLUTION_PASS(LinQuantS5, LinQuantS5)
QZ_CONVOLUTION_PASS(LinQuantS5, LinQuantU8)
#undef QZ_CONVOLUTION_PASS

}  // namespace nnalgebra
