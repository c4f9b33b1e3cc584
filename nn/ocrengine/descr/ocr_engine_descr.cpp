// The descriptor engine: a network descriptor per cell (averaged over shifted
// windows for a string), interpreted by a lazily loaded cell interpreter.

#include "nn/ocrengine/ocr_engine_descr.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <stdexcept>

#include "common/image_utils.h"
#include "nn/graph/runtime_info.h"
#include "nn/laapl/layer_applier.h"
#include "nn/ocrengine/cell_descriptor.h"
#include "nn/ocrengine/internal/engine_common.h"
#include "piximg/copy.h"
#include "piximg/guarded_call.h"
#include "piximg/record.h"
#include "piximg/scale_with_quality.h"

namespace qz::ocr {

OcrEngineDescr::OcrEngineDescr(const yajl::Node& settings, const arch::FilePath& path)
    : layer_applier_(std::make_unique<laapl::LayerApplier>()) {
  internal::ConfigureCellNetwork(*layer_applier_, settings, path);
  min_width_ = settings.MaybeChild("min_width").AsInt(0);
  min_height_ = settings.MaybeChild("min_height").AsInt(0);
  shifts_ = internal::ReadShifts(settings);
  if (settings.HasChild("interpreter")) {
    arch::FilePath file(path);
    file /= settings.Child("interpreter").AsString();
    interpreter_.SetPath(file);
  }
}

OcrEngineDescr::~OcrEngineDescr() = default;

std::unique_ptr<OcrEngine> OcrEngineDescr::Create(const yajl::Node& settings, const arch::FilePath& path) const {
  return std::make_unique<OcrEngineDescr>(settings, path);
}

std::shared_ptr<OcrInterpreter> OcrEngineDescr::GetInterpreter() const { return interpreter_.Get(); }

void OcrEngineDescr::RecognizeCell(PixImg& descriptor, const PixImg& cell) const {
  piximg::ImageGuard work_guard;
  PixImg& work = work_guard.get();
  internal::CopyForNetwork(work, cell, layer_applier_->GetInputImgChannels(), false);
  if (piximg::AssureImageIsAllocated(work) < 0 || work.scalar_type != TYP_UINT8 || work.channels != 1) {
    throw std::runtime_error("Input image for cell recognition is invalid");
  }
  piximg::ImageGuard enlarged_guard;
  const PixImg& current =
      internal::EnlargeToMinSize(enlarged_guard.get(), work, min_width_, min_height_) ? enlarged_guard.get() : work;
  piximg::ImageGuard real_guard;
  PixImg& real = real_guard.get();
  if (qz::utils::ConvertImageToFloat(real, current) != 0) throw std::runtime_error("Failed to convert image to float");
  piximg::ImageGuard input_guard;
  PixImg& input = input_guard.get();
  // A failed resampling would leave the network an image without pixels.
  if (piximg::CloneResizedPrototype(input, real, layer_applier_->GetInputImgWidth(),
                                    layer_applier_->GetInputImgHeight(), AO_PREALLOCATED) < 0) {
    throw std::runtime_error("Failed to allocate scaled image");
  }
  if (ScaleImageWithQuality(&input, &real, 0) < 0) throw std::runtime_error("Failed to scale image");

  nnalgebra::RuntimeInfos infos;
  nnalgebra::RuntimeInfosGuard infos_guard(&infos);
  layer_applier_->ApplyParallelNNT(0, descriptor, input, &infos, true, nullptr, false);
}

std::vector<float> OcrEngineDescr::ComputeDescriptor(const PixImg& cell) const {
  piximg::ImageGuard output_guard;
  PixImg& output = output_guard.get();
  RecognizeCell(output, cell);
  std::vector<float> values;
  const auto row = static_cast<std::size_t>(output.width) * static_cast<std::size_t>(output.channels);
  values.reserve(row * static_cast<std::size_t>(output.height));
  // Row by row: rows of a padded output are not contiguous.
  for (int y = 0; y < output.height; ++y) {
    const float* line = piximg::GetLine<float>(output, y);
    values.insert(values.end(), line, line + row);
  }
  return values;
}

OcrCell OcrEngineDescr::RecognizeCell(const PixImg& cell, bool multithreading) const {
  OcrCell result;
  SetCellDescriptor(result, ComputeDescriptor(cell));
  result.quad = {{0, 0}, {cell.width, 0}, {cell.width, cell.height}, {0, cell.height}};
  result.confidence = 1.0f;
  GetInterpreter()->InterpretCell(result, multithreading, {});
  return result;
}

void OcrEngineDescr::LogCellImage(PixImg& log_image, const PixImg& cell) const {
  if (piximg::AssureImageIsAllocated(cell) < 0 || cell.scalar_type != TYP_UINT8 || cell.channels != 1) {
    throw std::runtime_error("Input image for cell recognition is invalid\n");
  }
  piximg::ImageGuard enlarged_guard;
  const PixImg& cur_image =
      internal::EnlargeToMinSize(enlarged_guard.get(), cell, min_width_, min_height_) ? enlarged_guard.get() : cell;
  PIXIMG_CALL(piximg::ClonePrototype(log_image, cur_image));
  PIXIMG_CALL(piximg::Copy<uint8_t>(log_image, cur_image));
}

// Recognises cells [begin, end) of a string in place; lives for one call.
class DescrRangeRecognizer {
 public:
  DescrRangeRecognizer(const PixImg& image, OcrString& cells, const OcrEngineDescr& engine, bool sort,
                       int padding_x, int padding_y, const std::vector<internal::Shift>* shifts,
                       const OcrInterpreter& interpreter, bool multithreading)
      : image_(image),
        cells_(cells),
        engine_(engine),
        sort_(sort),
        padding_x_(padding_x),
        padding_y_(padding_y),
        shifts_(shifts),
        interpreter_(interpreter),
        multithreading_(multithreading) {}

  void operator()(std::size_t begin, std::size_t end) const {
    for (std::size_t n = begin; n < end; ++n) {
      OcrCell& cell = cells_.cells.at(n);
      const internal::CellBox box = internal::BoundingBox(cell.quad);
      std::vector<float> sum;
      for (std::size_t k = 0; k < shifts_->size(); ++k) {
        const MinRect rect =
            internal::CellWindow(box, (*shifts_)[k], padding_x_, padding_y_, image_.width, image_.height);
        PixImg region{};
        PIXIMG_CALL(piximg::GetRegion(region, image_, rect.x, rect.y, rect.width, rect.height));
        const std::vector<float> descriptor = engine_.ComputeDescriptor(region);
        if (k == 0) sum.assign(descriptor.size(), 0.0f);
        for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += descriptor.at(i);
      }
      const auto count = static_cast<float>(shifts_->size());
      for (float& value : sum) value /= count;
      OcrCell interpreted;
      SetCellDescriptor(interpreted, sum);
      interpreted.quad = internal::BoxQuad(box);
      interpreted.confidence = 1.0f;
      interpreter_.InterpretCell(interpreted, multithreading_, {});
      cell = std::move(interpreted);
      if (sort_) cell.SortVariantsByConfidence();
    }
  }

 private:
  const PixImg& image_;
  OcrString& cells_;
  const OcrEngineDescr& engine_;
  bool sort_;
  int padding_x_;
  int padding_y_;
  const std::vector<internal::Shift>* shifts_;
  const OcrInterpreter& interpreter_;
  bool multithreading_;
};

void OcrEngineDescr::RecognizeString(OcrString& str, const PixImg& image, int padding_x, int padding_y, bool sort,
                                     bool multithreading) const {
  const std::shared_ptr<OcrInterpreter> interpreter = GetInterpreter();
  const DescrRangeRecognizer recognizer(image, str, *this, sort, padding_x, padding_y, &shifts_, *interpreter,
                                        multithreading);
  internal::ForEachCell(str.cells.size(), multithreading,
                        [&recognizer](std::size_t begin, std::size_t end) { recognizer(begin, end); });
}

}  // namespace qz::ocr
