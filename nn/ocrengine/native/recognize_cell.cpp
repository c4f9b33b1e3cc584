// Recognition of one cell: grey copy, preparation, float conversion, resize
// to the network input, the network, the approximate softmax.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "common/image_utils.h"
#include "nn/graph/runtime_info.h"
#include "nn/laapl/channel_softmax.h"
#include "nn/laapl/layer_applier.h"
#include "nn/ocrengine/internal/engine_common.h"
#include "nn/ocrengine/ocr_engine_dedirevev.h"
#include "piximg/copy.h"
#include "piximg/guarded_call.h"
#include "piximg/record.h"
#include "piximg/scale.h"

namespace qz::ocr {

OcrCell OcrEngineDedIrevev::RecognizeCell(const PixImg& cell, bool /*multithreading*/) const {
  if (piximg::AssureImageIsAllocated(cell) < 0) {
    throw std::runtime_error("Input image for cell recognition is invalid (RecognizeCell - not allocated)");
  }
  piximg::ImageGuard grey_guard;
  PixImg& grey = grey_guard.get();
  internal::CopyForNetwork(grey, cell, GetInputChannels(), true);

  piximg::ImageGuard prepared_guard;
  const PixImg& prepared = PrepareCellImage(prepared_guard.get(), grey) ? prepared_guard.get() : grey;

  piximg::ImageGuard real_guard;
  PixImg& real = real_guard.get();
  if (qz::utils::ConvertImageToFloat(real, prepared) < 0) throw std::runtime_error("Failed to convert image to float");
  piximg::ImageGuard input_guard;
  PixImg& input = input_guard.get();
  PIXIMG_CALL(piximg::CloneResizedPrototype(input, real, GetInputWidth(), GetInputHeight(), AO_PREALLOCATED));
  PIXIMG_CALL(piximg::Scale<real32_t, QO_PIXEL>(input, real));

  nnalgebra::RuntimeInfos infos;
  nnalgebra::RuntimeInfosGuard infos_guard(&infos);
  piximg::ImageGuard out_guard;
  PixImg& out = out_guard.get();
  layer_applier_->ApplyParallelNNT(0, out, input, &infos, true, nullptr, false);
  piximg::ImageGuard softmax_guard;
  PixImg& softmax = softmax_guard.get();
  PIXIMG_CALL(piximg::ClonePrototype(softmax, out, AO_PREALLOCATED));
  PIXIMG_CALL(laapl::ComputeSoftMaxChannelwiseApprox(softmax, out, 0.001f, softmax_multiplier_));

  const std::vector<std::uint16_t>& alphabet = GetAlphabet();
  const std::int64_t values = std::int64_t{out.width} * out.channels;
  if (out.scalar_type != TYP_REAL32 || out.height < 1 || values < static_cast<std::int64_t>(alphabet.size())) {
    throw std::runtime_error("The network's output holds " + std::to_string(values) + " values in its first row, fewer than the " +
                             std::to_string(alphabet.size()) + " codes of its alphabet");
  }
  OcrCell result;
  result.confidence = 1.0f;
  result.quad = {{0, 0}, {real.width, 0}, {real.width, real.height}, {0, real.height}};
  const float* scores = piximg::GetLine<float>(out, 0);
  const float* confidences = piximg::GetLine<float>(softmax, 0);
  result.variants.reserve(alphabet.size());
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    result.variants.push_back(OcrVariant{alphabet[i], confidences[i], scores[i]});
  }
  return result;
}

void OcrEngineDedIrevev::LogCellImage(PixImg& log_image, const PixImg& cell) const {
  if (piximg::AssureImageIsAllocated(cell) < 0) {
    throw std::runtime_error("Input image for cell recognition is invalid (LogCellImage - not allocated)");
  }
  if (cell.scalar_type != TYP_UINT8 || cell.channels != 1) {
    throw std::runtime_error("Input image for cell recognition is invalid (LogCellImage - does not fit)");
  }
  piximg::ImageGuard prepared_guard;
  const PixImg& cur_image = PrepareCellImage(prepared_guard.get(), cell) ? prepared_guard.get() : cell;
  PIXIMG_CALL(piximg::ClonePrototype(log_image, cur_image));
  PIXIMG_CALL(piximg::Copy<uint8_t>(log_image, cur_image));
}

}  // namespace qz::ocr
