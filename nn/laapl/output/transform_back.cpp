// Output maps resampled back onto the pixel grid of the applied image.

#include <algorithm>
#include <limits>

#include "nn/graph/abstract_conv_like_layer.h"
#include "nn/graph/vazida_divudad2.h"
#include "nn/laapl/internal/geometry.h"
#include "nn/laapl/layer_applier.h"
#include "piximg/copy.h"
#include "piximg/record.h"
#include "piximg/scale.h"

namespace qz::laapl {

namespace {

// Half away from zero, in single precision.
int Round(float v) { return static_cast<int>(v > 0.0f ? v + 0.5f : v - 0.5f); }

// The block of t centred in dst: positive offsets cut t, negative ones border
// it with dst's zeros.
int CopyCentred(PixImg& dst, const PixImg& t) {
  const int ox = Round(0.5f * static_cast<float>(t.width - dst.width));
  const int oy = Round(0.5f * static_cast<float>(t.height - dst.height));
  const int sx = ox > 0 ? ox : 0, dx = ox < 0 ? -ox : 0;
  const int sy = oy > 0 ? oy : 0, dy = oy < 0 ? -oy : 0;
  return piximg::CopyFragment<real32_t>(dst, t, dx, dy, sx, sy, std::min(t.width, dst.width),
                                        std::min(t.height, dst.height));
}

// The resampling both backends share, with the scales (sx, sy) of the
// output against the input.
int ScaleBack(PixImg& dst, const PixImg& src, float sx, float sy, const MinSize* dst_size, bool interleaved,
              const MinSize* src_size) {
  if (dst_size == nullptr || (!interleaved && src_size == nullptr) || !(sx > 0.0f) || !(sy > 0.0f)) return -1;
  if (int code = piximg::AssureImageIsAllocated(src); code < 0) return code;
  if (src.scalar_type != TYP_REAL32) return -1;
  piximg::ImageGuard t;
  if (interleaved) {
    const int W = Round(static_cast<float>(src.width) / sx);
    const int H = Round(static_cast<float>(src.height) / sy);
    if (int code = piximg::CloneResizedPrototype(t.get(), src, W, H); code < 0) return code;
    if (int code = piximg::Scale<real32_t, QO_SUBPIXEL>(t.get(), src); code < 0) return code;
    if (int code = piximg::CloneResizedPrototype(dst, t.get(), dst_size->width, dst_size->height); code < 0)
      return code;
    if (int code = piximg::ZeroFill<real32_t>(dst); code < 0) return code;
    return CopyCentred(dst, t.get());
  }
  if (static_cast<std::int64_t>(src_size->width) * src_size->height != src.width || src.channels != 1) return -1;
  const int W = Round(static_cast<float>(src_size->width) / sx);
  const int H = Round(static_cast<float>(src_size->height) / sy);
  if (int code = piximg::SetupPrototype(t.get(), W, H, 1, TYP_REAL32); code < 0) return code;
  const std::int64_t plane = static_cast<std::int64_t>(dst_size->width) * dst_size->height;
  if (plane > std::numeric_limits<std::int32_t>::max()) return -1;
  if (int code = piximg::CloneResizedPrototype(dst, t.get(), static_cast<int>(plane), src.height, AO_EMPTY); code < 0)
    return code;
  if (int code = piximg::AllocImage(dst, 4); code < 0) return code;
  if (int code = piximg::ZeroFill<real32_t>(dst); code < 0) return code;
  for (int c = 0; c < src.height; ++c) {
    PixImg from{}, to{};
    if (int code = piximg::WrapSolidBuffer(from, piximg::GetLine<real32_t>(src, c), src_size->width,
                                           src_size->height, 1);
        code < 0)
      return code;
    if (int code = piximg::WrapSolidBuffer(to, piximg::GetLine<real32_t>(dst, c), dst_size->width,
                                           dst_size->height, 1);
        code < 0)
      return code;
    if (int code = piximg::Scale<real32_t, QO_SUBPIXEL>(t.get(), from); code < 0) return code;
    if (int code = CopyCentred(to, t.get()); code < 0) return code;
  }
  return 0;
}

}  // namespace

int LayerApplier::TransformImageBack(PixImg& dst, const PixImg& src, bool scale_x, bool scale_y,
                                     const MinSize* dst_size, bool interleaved, const MinSize* src_size) const {
  if (is_nnt_) return TransformImageBackNNT(dst, src, scale_x, scale_y, dst_size, nullptr, interleaved, src_size);
  return TransformImageBackMRXT(dst, src, scale_x, scale_y, dst_size, nullptr, interleaved, src_size);
}

int LayerApplier::TransformImageBackNNT(PixImg& dst, const PixImg& src, bool scale_x, bool scale_y,
                                        const MinSize* dst_size, nnalgebra::RuntimeInfos* infos, bool interleaved,
                                        const MinSize* src_size) const {
  if (!nn_ || output_layers_.empty()) return -1;
  const nnalgebra::RuntimeInfos& record = infos != nullptr ? *infos : runtime_infos_;
  float sx = 1.0f, sy = 1.0f;
  WalkFirstInputs(nn_->getLayerByName(output_layers_.front()), [&](const nnalgebra::AbstractLayer& L) {
    const nnalgebra::RuntimeInfo& entry = record.at(L.getName());
    const std::string& type = L.getType();
    const auto* geometry = dynamic_cast<const nnalgebra::AbstractConvLikeLayer*>(&L);
    if (IsConvLike(type) && geometry != nullptr) {
      if (!entry.active) return false;
      const MinPoint2f apps =
          type == "local" ? LocalApplications(L, *geometry, entry) : MinPoint2f{1.0f, 1.0f};
      sx = sx * (apps.x / static_cast<float>(geometry->getStride()[0]));
      sy = sy * (apps.y / static_cast<float>(geometry->getStride()[1]));
    } else if (type == "upsample") {
      const MinPoint2f ratio = UpsampleRatio(entry);
      sx = sx * ratio.x;
      sy = sy * ratio.y;
    }
    return true;
  });
  return ScaleBack(dst, src, scale_x ? sx : 1.0f, scale_y ? sy : 1.0f, dst_size, interleaved, src_size);
}

int LayerApplier::TransformImageBackMRXT(PixImg& dst, const PixImg& src, bool scale_x, bool scale_y,
                                         const MinSize* dst_size, MinRecogMLPLayersInfo* lparams, bool interleaved,
                                         const MinSize* src_size) const {
  const MinRecogMLPLayersInfo* info = lparams != nullptr ? lparams : layers_info_;
  if (info->layers == nullptr) return -1;
  float sx = 1.0f, sy = 1.0f;
  std::int32_t i = layer_to_ - 1;
  while (i >= layer_from_ && i < info->count) {
    const MinRecogLayerInfo& r = info->layers[i];
    if ((r.type == MRLT_CONVOLUTION || r.type == MRLT_POOLING || r.type == MRLT_LOCAL) && r.info.stride_x > 0 &&
        r.info.stride_y > 0) {
      sx = sx * (static_cast<float>(r.info.subpixel_x) / static_cast<float>(r.info.stride_x));
      sy = sy * (static_cast<float>(r.info.subpixel_y) / static_cast<float>(r.info.stride_y));
    }
    i = r.info.first_input < i ? r.info.first_input : -1;
  }
  return ScaleBack(dst, src, scale_x ? sx : 1.0f, scale_y ? sy : 1.0f, dst_size, interleaved, src_size);
}

int LayerApplier::TransformImageBackMRXTAndComputeSoftmax(PixImg&, const PixImg&, const MinSize*, const MinSize*,
                                                          nnalgebra::RuntimeInfos*, float, float, bool, bool, bool,
                                                          PixImg*) const {
  return -3;
}

}  // namespace qz::laapl
