#include "text/image_preprocessing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "piximg/copy.h"
#include "piximg/histogram.h"
#include "piximg/otsu.h"
#include "piximg/record.h"
#include "piximg/reduce_channels.h"
#include "text/preproc/angle_detector.h"
#include "text/preproc/classical_steps.h"
#include "text/preproc/nn_image_processing.h"
#include "text/preproc/txtdet_processing.h"

namespace qz::text {

namespace {

std::unique_ptr<ProcessingStep> MakeStep(const std::string& type, const qz::yajl::Node& settings,
                                         const qz::arch::FilePath& path) {
  if (type == "blink_removing") {
    return std::make_unique<BlinkRemoving>(settings.Child("blink_removing_percent").AsFloat());
  }
  if (type == "background_closing") {
    return std::make_unique<BackgroundClosing>(settings.Child("background_closing_wx").AsInt(),
                                               settings.Child("background_closing_wy").AsInt());
  }
  if (type == "morphology_open") {
    return std::make_unique<MorphologyOpen>(settings.Child("morphology_open_wx").AsInt(),
                                            settings.Child("morphology_open_wy").AsInt());
  }
  if (type == "morphology_close") {
    return std::make_unique<MorphologyClose>(settings.Child("morphology_close_wx").AsInt(),
                                             settings.Child("morphology_close_wy").AsInt());
  }
  if (type == "autocontrast") return std::make_unique<Autocontrast>(settings, path);
  if (type == "cardreader_processing") return std::make_unique<CardreaderProcessing>(settings.Child("sym_w").AsInt());
  if (type == "line_eraser") {
    return std::make_unique<LineEraser>(settings.Child("vlines_length").AsInt(), settings.Child("hlines_length").AsInt());
  }
  if (type == "saturation") return std::make_unique<Saturation>();
  if (type == "invert") return std::make_unique<Invert>();
  if (type == "angle_detection") return std::make_unique<AngleDetector>(settings, path);
  if (type == "background_quantile") return std::make_unique<BackgroundQuantile>(settings, path);
  if (type == "stat_text_remover") return std::make_unique<StatTextRemover>(settings, path);
  if (type == "nn_img_processing") return std::make_unique<NNImageProcessing>(settings, path);
  if (type == "txtdet_processing") return std::make_unique<TxtdetProcessing>(settings, path);
  return nullptr;
}

}  // namespace

ImagePreprocessing::ImagePreprocessing(const qz::yajl::Node& node, const qz::arch::FilePath& path) {
  const qz::yajl::Node settings = node.MaybeChild("settings");
  if (settings.HasChild("use_rgb_channel")) use_rgb_channel_ = settings.Child("use_rgb_channel").AsInt();
  const qz::yajl::Node steps = node.Child("processing_steps");
  const std::size_t count = steps.Length();
  for (std::size_t i = 0; i < count; ++i) {
    const qz::yajl::Node step = steps.At(i);
    const std::string type = step.Child("type").AsString();
    std::unique_ptr<ProcessingStep> made = MakeStep(type, step.MaybeChild("settings"), path);
    if (!made) continue;
    if (type == "angle_detection") use_angle_detector_ = true;
    steps_.push_back(std::move(made));
  }
  if (!use_angle_detector_ && settings.HasChild("use_angle_detector")) {
    use_angle_detector_ = settings.Child("use_angle_detector").AsBool();
    if (use_angle_detector_) steps_.push_back(std::make_unique<AngleDetector>());
  }
  if (settings.HasChild("threshold_additional")) {
    threshold_additional_ = settings.Child("threshold_additional").AsFloat();
    if (!std::isfinite(threshold_additional_) || threshold_additional_ < -1.0f) {
      throw std::runtime_error("ImagePreprocessing: \"threshold_additional\" is out of range");
    }
  }
}

ImagePreprocessing::~ImagePreprocessing() = default;

int ImagePreprocessing::Process(PixImg& dst, const PixImg& src, ImagePreprocessingData& data,
                                const std::string&) const {
  if (piximg::AssureImageIsAllocated(src) < 0) {
    throw std::invalid_argument("ImagePreprocessing: src_image is invalid");
  }
  piximg::ImageGuard current_holder, spare_holder;
  PixImg* current = &*current_holder;
  PixImg* spare = &*spare_holder;
  if (const int code = MakeSingleChannel(*current, src, use_rgb_channel_); code < 0) return code;
  if (const int code = piximg::ClonePrototype(*spare, *current, AO_PREALLOCATED); code < 0) return code;
  for (const auto& step : steps_) {
    const int code = step->Process(*spare, *current, data);
    if (code < 0) return code;
    std::swap(current, spare);
  }
  if (!use_angle_detector_) data.angle = 0.0f;
  std::uint32_t counts[256];
  int level = 0;
  if (const int code = ByteOtsuLevel(*current, counts, level); code < 0) return code;
  const float threshold = static_cast<float>(level) * (1.0f + threshold_additional_);
  const std::int32_t clamped = static_cast<std::int32_t>(std::clamp(threshold, 0.0f, 255.0f));
  if (const int code = piximg::Copy<std::uint8_t>(dst, *current); code < 0) return code;
  data.threshold = clamped;
  return 0;
}

}  // namespace qz::text
