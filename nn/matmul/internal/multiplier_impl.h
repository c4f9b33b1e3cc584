#pragma once
// The one implementation of every multiplier: the right matrix is packed by
// depth block into panels; Multiply cuts the left rows into chunks of the
// flavour's split heights and, per chunk and depth block, packs the chunk's
// left panel and runs the micro-kernels over every right panel. Real32 and
// LinQuantU8 with 32-bit results accumulate in the output; LinQuantS5 and the
// requantising instances collect a chunk's accumulators in the scratch tile
// buffer and write them once the whole depth is summed.

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "nn/matmul/internal/kernels.h"
#include "nn/matmul/internal/layout.h"
#include "nn/matmul/internal/packing.h"
#include "nn/matmul/internal/requantize.h"
#include "nn/matmul/multiplier.h"

namespace nnalgebra::internal {

template <DataType In>
struct RightMatrixBuffers {
  using Element = typename ElementOf<In>::type;
  BlockBuffer<Element> packed;
  BlockBuffer<Element> packed_alt;  // read instead of `packed` when not empty
  BlockBuffer<std::int32_t> row_sums;
};

template <DataType In, DataType Out, int S>
class MultiplierImpl final : public MultiplierInterface<In, Out> {
  using Base = MultiplierInterface<In, Out>;

 public:
  using typename Base::Accumulator;
  using typename Base::InElement;
  using typename Base::InQuant;
  using typename Base::OutElement;
  using typename Base::OutQuant;

  static constexpr bool kRequantize = Out == LinQuantU8 || Out == LinQuantS5;
  static constexpr bool kCollect = kRequantize || In == LinQuantS5;

  MultiplierImpl() {
    if constexpr (Out == LinQuantI32) output_quant = 1.0f;
    if constexpr (Out == Real32) output_quant = 0.0f;
  }

  std::size_t GetScratchSize(const MultiplicationParameters& p) const override {
    return static_cast<std::size_t>(ScratchLayoutOf(In, S, p).total);
  }

  MultiplicationParameters GetDefaultParameters(std::int64_t right_rows, std::int64_t depth) const override {
    const std::int64_t cap = SplitsOf(In, S).depth_cap;
    return {right_rows, depth, depth < cap ? depth : cap, 64};
  }

  int SetRightMatrix(const InElement* right, std::size_t right_stride, const MultiplicationParameters& p) override {
    right_storage = std::make_shared<BlockStorage>();
    right_buffers = std::make_shared<RightMatrixBuffers<In>>();
    parameters = std::make_shared<MultiplicationParameters>(p);
    // Until this call succeeds the multiplier has no usable right matrix.
    right_set = false;
    scratch_set = false;
    const int rc = Pack(right, right_stride, p);
    if (rc == 0) right_set = true;
    return rc;
  }

  int SetScratch(const BlockReserve& block) override {
    const MultiplicationParameters p = parameters ? *parameters : MultiplicationParameters{};
    const ScratchLayout layout = ScratchLayoutOf(In, S, p);
    // The block must hold the regions and keep int32 and float accesses aligned.
    if (block.bytes < layout.total || reinterpret_cast<std::uintptr_t>(block.data) % 4 != 0) return -6;
    std::uint8_t* at = static_cast<std::uint8_t*>(block.data);
    const std::uint64_t a = p.alignment < 1 ? 1 : static_cast<std::uint64_t>(p.alignment);
    left_panel = layout.left_panel ? at : nullptr;
    at += RoundUp(layout.left_panel, a).value_or(0);
    tile = layout.tile ? reinterpret_cast<std::int32_t*>(at) : nullptr;
    scratch_set = true;
    return 0;
  }

  OutQuant GetOutputQuantization() const override { return output_quant; }

  int SetLeftQuantization(const InQuant& q) override {
    if constexpr (In != Real32) left_quant = q;
    left_quant_set = true;
    return right_quant_set ? Derive() : 0;
  }

  int SetRightQuantization(const InQuant& q) override {
    if constexpr (In != Real32) right_quant = q;
    right_quant_set = true;
    return left_quant_set ? Derive() : 0;
  }

  int SetOutputQuantization(const OutQuant& q) override {
    if constexpr (Out != Real32) output_quant = q;
    output_quant_set = true;
    return 0;
  }

  int Multiply(std::int64_t rows, OutElement* out, std::size_t out_stride, const InElement* left,
               std::size_t left_stride, const Accumulator* bias) override;

  std::unique_ptr<Base> Clone() const override {
    auto copy = std::make_unique<MultiplierImpl>(*this);
    copy->scratch_set = false;
    copy->left_panel = nullptr;
    copy->tile = nullptr;
    return copy;
  }

  // State, public for the tests of the engine itself.
  bool right_set = false;
  bool scratch_set = false;
  bool left_quant_set = false;
  bool right_quant_set = false;
  bool operand_quant_set = false;
  bool output_quant_set = false;
  std::uint8_t* left_panel = nullptr;  // scratch region 1
  std::int32_t* tile = nullptr;        // scratch region 4
  InQuant left_quant{};
  InQuant right_quant{};
  std::uint8_t zero_points[2] = {0, 0};  // LinQuantU8: left, right
  std::int8_t left_zero_point = 0;       // LinQuantS5
  std::int8_t left_shift = 0;            // LinQuantS5: minus the left half-range
  float product_scale = 1.0f;
  OutQuant output_quant{};
  std::shared_ptr<BlockStorage> right_storage;
  std::shared_ptr<RightMatrixBuffers<In>> right_buffers;
  std::shared_ptr<MultiplicationParameters> parameters;

 private:
  int Derive();
  int Pack(const InElement* right, std::size_t right_stride, const MultiplicationParameters& p);
};

template <DataType In, DataType Out, int S>
int MultiplierImpl<In, Out, S>::Derive() {
  if constexpr (In == Real32) {
    operand_quant_set = true;
    output_quant_set = true;
    return 0;
  } else {
    if constexpr (In == LinQuantS5) {
      // Products within 16-bit runs stay exact only for these pairings, and
      // the weights are taken as centred on zero.
      const int pairing = (left_quant.levels >> 1) * (right_quant.levels >> 1);
      if (pairing < 64 || pairing > 127 || right_quant.zero_point != 0) return -1;
      left_zero_point = left_quant.zero_point;
      left_shift = static_cast<std::int8_t>(-(left_quant.levels >> 1));
    } else {
      zero_points[0] = left_quant.zero_point;
      zero_points[1] = right_quant.zero_point;
    }
    product_scale = left_quant.scale * right_quant.scale;
    operand_quant_set = true;
    if constexpr (Out == LinQuantI32) {
      if (!output_quant_set) {
        output_quant = product_scale;
        output_quant_set = true;
      }
    }
    return 0;
  }
}

template <DataType In, DataType Out, int S>
int MultiplierImpl<In, Out, S>::Pack(const InElement* right, std::size_t right_stride,
                                     const MultiplicationParameters& p) {
  if (p.alignment < 1) return -6;
  const auto packed_bytes = PackedRightBytes(In, S, p);
  if (!packed_bytes) return -6;
  const std::uint64_t n = static_cast<std::uint64_t>(p.right_rows);
  const std::uint64_t sums_bytes = In == LinQuantS5 ? 4 * n : 0;
  const auto reserve = Add(Add(*packed_bytes, sums_bytes), static_cast<std::uint64_t>(p.alignment));
  if (!reserve || *reserve > static_cast<std::uint64_t>(INT64_MAX)) return -6;
  const int rc = right_storage->Reserve(*packed_bytes + sums_bytes, 1, static_cast<std::size_t>(p.alignment));
  if (rc < 0) return rc;
  RightMatrixBuffers<In>& buffers = *right_buffers;
  if (*packed_bytes) {
    buffers.packed = BlockBuffer<InElement>(right_storage->Allocate<InElement>(*packed_bytes / sizeof(InElement), 0));
    std::memset(buffers.packed.data, 0, *packed_bytes);
  }
  if (sums_bytes) {
    buffers.row_sums = BlockBuffer<std::int32_t>(right_storage->Allocate<std::int32_t>(n, 0));
    std::memset(buffers.row_sums.data, 0, sums_bytes);
  }
  if (p.depth_block == 0) return p.depth == 0 ? 0 : -1;
  if (n == 0 || p.depth == 0) return 0;
  if (right == nullptr) return -1;

  const std::int64_t kc = EffectiveDepthBlock(p);
  const std::int64_t k = p.depth;
  const std::uint64_t a = static_cast<std::uint64_t>(p.alignment);
  const int w = SplitsOf(In, S).right_width;
  std::uint8_t* at = reinterpret_cast<std::uint8_t*>(buffers.packed.data);
  const std::uint64_t groups = n / static_cast<std::uint64_t>(w);
  for (std::int64_t k0 = 0; k0 < k; k0 += kc) {
    const std::int64_t d = k - k0 < kc ? k - k0 : kc;
    for (std::uint64_t row = 0; row < n;) {
      const int lines = row < groups * w ? w : 1;
      const InElement* src = right + row * right_stride + k0;
      if constexpr (In == Real32) {
        PackFloatPanel(reinterpret_cast<float*>(at), src, right_stride, lines, d);
      } else {
        // Padding of an odd depth: the right zero point for LinQuantU8
        // (its difference is 0), 0 for LinQuantS5.
        const std::uint8_t filler = In == LinQuantU8 ? static_cast<std::uint8_t>(right_quant.zero_point) : 0;
        PackPairPanel(at, reinterpret_cast<const std::uint8_t*>(src), right_stride, lines, d, filler);
      }
      at += PanelBytes(In, S, static_cast<std::uint64_t>(lines), static_cast<std::uint64_t>(d), a);
      row += static_cast<std::uint64_t>(lines);
    }
  }
  if constexpr (In == LinQuantS5) {
    for (std::uint64_t row = 0; row < n; ++row) {
      std::uint32_t sum = 0;
      const InElement* src = right + row * right_stride;
      for (std::int64_t i = 0; i < k; ++i) sum += static_cast<std::uint32_t>(static_cast<std::int32_t>(src[i]));
      buffers.row_sums.data[row] = static_cast<std::int32_t>(sum);
    }
  }
  return 0;
}

template <DataType In, DataType Out, int S>
int MultiplierImpl<In, Out, S>::Multiply(std::int64_t rows, OutElement* out, std::size_t out_stride,
                                         const InElement* left, std::size_t left_stride, const Accumulator* bias) {
  if (!right_set || !scratch_set || !parameters || !right_buffers) return -1;
  if (In != Real32 && !operand_quant_set) return -1;
  if (rows < 0) return -1;
  if (rows == 0) return 0;
  const MultiplicationParameters& p = *parameters;
  const std::int64_t n = p.right_rows;
  const std::int64_t k = p.depth;
  const RightMatrixBuffers<In>& buffers = *right_buffers;
  const InElement* packed = buffers.packed_alt.Empty() ? buffers.packed.data : buffers.packed_alt.data;
  // Everything is checked before the first element is written.
  if (out == nullptr) return -1;
  if (n > 1 && out_stride < static_cast<std::uint64_t>(rows)) return -1;
  if (k > 0 && (left == nullptr || left_panel == nullptr || packed == nullptr)) return -1;
  if (kCollect && n > 0 && tile == nullptr) return -1;
  if (In == LinQuantS5 && n > 0 && buffers.row_sums.Empty()) return -1;
  if constexpr (Out == LinQuantS5) {
    if (output_quant.levels % 2 == 0) return -1;
  }

  const Splits splits = SplitsOf(In, S);
  const std::int64_t kc = EffectiveDepthBlock(p);
  const std::uint64_t a = static_cast<std::uint64_t>(p.alignment);
  const std::int64_t w = splits.right_width;
  const std::int64_t groups = n / w;
  const KernelTable<InElement, Accumulator>* kernels;
  if constexpr (In == Real32) kernels = &Real32KernelsOf(S);
  else if constexpr (In == LinQuantU8) kernels = &LinQuantU8KernelsOf(S);
  else kernels = &LinQuantS5KernelsOf(S);
  const KernelContext context{zero_points[0], zero_points[1]};

  // LinQuantS5: every accumulator starts at row_sum x c0, which subtracts the
  // left zero point (and, where the left bytes were shifted by hL, the shift).
  std::uint32_t c0 = 0;
  if constexpr (In == LinQuantS5) c0 = static_cast<std::uint32_t>((S == 0 ? 0 : left_shift) - left_zero_point);

  // Conversion constants of the requantising instances.
  float factor = 0.0f, zero = 0.0f, bound = 0.0f;
  if constexpr (Out == LinQuantU8 && kRequantize) {
    factor = (1.0f / output_quant.scale) * product_scale;
    zero = static_cast<float>(output_quant.zero_point);
    bound = output_quant.levels255 ? 254.0f : 255.0f;
  } else if constexpr (Out == LinQuantS5) {
    factor = product_scale / output_quant.scale;
    zero = static_cast<float>(output_quant.zero_point);
    bound = static_cast<float>(output_quant.levels >> 1);
  }

  const std::uint64_t wide_bytes_full = PanelBytes(In, S, w, kc, a);
  const std::uint64_t single_bytes_full = PanelBytes(In, S, 1, kc, a);

  // One chunk of h rows from m0 over one depth block: pack its left panel and
  // run the kernels over every right panel of the block, adding into target.
  const auto run_block = [&](std::int64_t split, std::int64_t m0, std::int64_t h, std::int64_t k0, std::int64_t d,
                             const InElement* right, Accumulator* target, std::int64_t target_stride) {
    const InElement* rows_at = left + m0 * left_stride;
    const InElement* panel;
    if constexpr (In == Real32) {
      if (h == 1) {
        panel = rows_at + k0;
      } else {
        PackFloatPanel(reinterpret_cast<float*>(left_panel), rows_at + k0, left_stride, static_cast<int>(h), d);
        panel = reinterpret_cast<const float*>(left_panel);
      }
    } else if (In == LinQuantS5 && S == 0 && h == 1) {
      panel = rows_at + k0;
    } else {
      const std::uint8_t filler = In == LinQuantU8 ? zero_points[0] : static_cast<std::uint8_t>(left_zero_point);
      PackPairPanel(left_panel, reinterpret_cast<const std::uint8_t*>(rows_at + k0), left_stride,
                    static_cast<int>(h), d, filler);
      if (In == LinQuantS5 && S != 0)
        ShiftBytes(left_panel, 2 * h * ((d + 1) / 2), static_cast<std::uint8_t>(-left_shift));
      panel = reinterpret_cast<const InElement*>(left_panel);
    }
    const Accumulator* b = k0 == 0 ? bias : nullptr;
    const std::uint64_t wide_bytes = d == kc ? wide_bytes_full : PanelBytes(In, S, w, d, a);
    const std::uint64_t single_bytes = d == kc ? single_bytes_full : PanelBytes(In, S, 1, d, a);
    const auto wide = kernels->kernel[split][0];
    const auto single = kernels->kernel[split][1];
    for (std::int64_t g = 0; g < groups; ++g) {
      wide(panel, right, d, b ? b + g * w : nullptr, target + g * w * target_stride, target_stride, context);
      right += wide_bytes / sizeof(InElement);
    }
    for (std::int64_t j = groups * w; j < n; ++j) {
      single(panel, right, d, b ? b + j : nullptr, target + j * target_stride, target_stride, context);
      right += single_bytes / sizeof(InElement);
    }
    return right;
  };

  // Chunks: as many of each split height as fit, widest first.
  const auto for_each_chunk = [&](auto&& body) {
    std::int64_t m0 = 0;
    for (int split = 0; split < splits.left_count; ++split) {
      const std::int64_t h = splits.left[split];
      for (; rows - m0 >= h; m0 += h) body(split, m0, h);
    }
  };

  if constexpr (!kCollect) {
    // Accumulating in the output: the depth blocks run outermost, so that one
    // block of right panels serves every chunk while it is in cache. Each
    // output element still receives its block sums in depth order.
    Accumulator* const target = reinterpret_cast<Accumulator*>(out);
    const std::int64_t target_stride = static_cast<std::int64_t>(out_stride);
    for (std::int64_t j = 0; j < n; ++j) std::memset(target + j * target_stride, 0, rows * sizeof(Accumulator));
    const InElement* block = packed;
    for (std::int64_t k0 = 0; k0 < k; k0 += kc) {
      const std::int64_t d = k - k0 < kc ? k - k0 : kc;
      const InElement* next = block;
      for_each_chunk([&](int split, std::int64_t m0, std::int64_t h) {
        next = run_block(split, m0, h, k0, d, block, target + m0, target_stride);
      });
      block = next;
    }
  } else {
    // Collecting a chunk in the tile buffer: the whole depth of a chunk runs
    // before its results are written.
    for_each_chunk([&](int split, std::int64_t m0, std::int64_t h) {
      Accumulator* target = reinterpret_cast<Accumulator*>(tile);
      if constexpr (In == LinQuantS5) {
        for (std::int64_t j = 0; j < n; ++j) {
          const std::int32_t start =
              static_cast<std::int32_t>(static_cast<std::uint32_t>(buffers.row_sums.data[j]) * c0);
          std::int32_t* row = tile + j * h;
          if (h % 4 == 0) {
            const __m128i v = _mm_set1_epi32(start);
            for (std::int64_t i = 0; i < h; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), v);
          } else {
            std::fill_n(row, h, start);
          }
        }
      } else {
        std::memset(tile, 0, static_cast<std::size_t>(n * h) * sizeof(std::int32_t));
      }
      const InElement* right = packed;
      for (std::int64_t k0 = 0; k0 < k; k0 += kc) {
        const std::int64_t d = k - k0 < kc ? k - k0 : kc;
        right = run_block(split, m0, h, k0, d, right, target, h);
      }
      if constexpr (Out == LinQuantI32) {
        for (std::int64_t j = 0; j < n; ++j)
          std::memcpy(out + j * out_stride + m0, tile + j * h, h * sizeof(std::int32_t));
      } else if constexpr (Out == LinQuantU8) {
        RequantizeU8Rows(tile, n, h, factor, zero, bound, out + m0, out_stride, S == 2);
      } else {
        RequantizeS5Rows(tile, n, h, factor, zero, bound, h > 1, out + m0, out_stride, S == 2);
      }
    });
  }
  return 0;
}

}  // namespace nnalgebra::internal
