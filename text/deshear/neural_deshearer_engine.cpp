#include "text/deshear/neural_deshearer_engine.h"

#include <stdexcept>

#include "piximg/copy.h"
#include "piximg/guarded_call.h"
#include "piximg/lin_transform.h"
#include "piximg/record.h"
#include "text/deshear/dummy_deshearer_engine.h"

namespace qz::ocr {

NeuralDeshearerEngine::NeuralDeshearerEngine(const qz::yajl::Node& settings, const qz::arch::FilePath& path)
    : applier_(std::make_unique<qz::laapl::LayerApplier>()) {
  applier_->Configure(settings.Child("layer_applier"), path);
}

std::unique_ptr<DeshearerEngine> NeuralDeshearerEngine::CreateInstance(const qz::yajl::Node& settings,
                                                                       const qz::arch::FilePath& path) const {
  return std::make_unique<NeuralDeshearerEngine>(settings, path);
}

DeshearerResult NeuralDeshearerEngine::ProcessImpl(const PixImg& image, bool enable_multithreading) const {
  piximg::ImageGuard input_holder, output_holder, back_holder;
  PixImg& input = *input_holder;
  if (image.scalar_type == TYP_UINT8) {
    PIXIMG_CALL(piximg::CloneRetypifiedPrototype(input, image, TYP_REAL32));
    CORE_CALL(LinTransformImage(&input, &image, 0.00392156862745098, 0.0));
  } else {
    PIXIMG_CALL(piximg::ClonePrototype(input, image));
    PIXIMG_CALL(piximg::Copy<real32_t>(input, image));
  }
  PixImg& output = *output_holder;
  CORE_CALL(applier_->ApplyParallel(output, input, true, nullptr, enable_multithreading));
  const MinSize row_size{image.width, 1};
  PixImg& back = *back_holder;
  CORE_CALL(applier_->TransformImageBack(back, output, true, true, &row_size));
  float sum = 0.0f;
  for (int y = 0; y < back.height; ++y) {
    const float* row = piximg::GetLine<float>(back, y);
    for (int x = 0; x < back.width * back.channels; ++x) sum += row[x];
  }
  return {back.width > 0 ? sum / static_cast<float>(back.width) : 0.0f, 1.0f};
}

int NeuralDeshearerEngine::NormalizeImpl(PixImg& dst, const PixImg& src, const DeshearerResult& result) const {
  // The network's slant is not undone here: the image is copied, as "dummy" does.
  return DummyDeshearerEngine().Normalize(dst, src, result);
}

}  // namespace qz::ocr
