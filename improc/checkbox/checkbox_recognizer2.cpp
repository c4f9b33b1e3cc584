#include "improc/checkbox/checkbox_recognizer2.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "improc/internal/checkbox_settings.h"
#include "piximg/copy.h"
#include "piximg/guarded_call.h"
#include "piximg/histogram.h"
#include "piximg/lin_transform.h"
#include "piximg/merge_image.h"
#include "piximg/otsu.h"
#include "piximg/record.h"

namespace qz::omr {

namespace {

// The grey-level opening of the top-hat path, border white. A wing of 0 is
// the identity; wider windows need the image core's opening.
int OpenImage(PixImg& opened, const PixImg& image, int wing) {
  if (wing < 0) return piximg::CONTRACT_VIOLATION;
  if (wing == 0) return piximg::Copy<std::uint8_t>(opened, image);
  throw std::runtime_error(
      "CheckBoxRecognizer2: \"open_wing\" above 0 needs the image core's grey-level opening, which this build lacks");
}

}  // namespace

CheckBoxRecognizer2::CheckBoxRecognizer2(const qz::yajl::Node& settings, const qz::arch::FilePath&) {
  internal::ReadThresholdsAndScoreSettings(settings, empty_threshold, doubt_threshold, calc_score_settings);
  internal::ReadBoxLineThickness(settings, box_line_thickness);
  internal::ReadOptional(settings, "open_wing", checkbox_settings.open_wing);
  checkbox_settings.black_percent_threshold = settings.Child("black_percent_threshold").AsDouble();
  checkbox_settings.black_level_upper_bound = settings.Child("black_level_upper_bound").AsInt();
  internal::ReadOptional(settings, "checkbox_type", checkbox_settings.checkbox_type);
}

std::unique_ptr<CheckBoxRecognizerInterface> CheckBoxRecognizer2::Create(const qz::yajl::Node& settings,
                                                                         const qz::arch::FilePath& dir) const {
  return std::make_unique<CheckBoxRecognizer2>(settings, dir);
}

CheckBoxRecognition CheckBoxRecognizer2::Recognize(const PixImg& image, const std::string& name) const {
  return RecogCheckbox2(checkbox_settings, image, name);
}

CheckBoxRecognition RecogCheckbox2(const CheckboxProcessingWorkflowSettings& checkbox_settings, const PixImg& image,
                                   std::string name) {
  if (checkbox_settings.checkbox_type == "covered") return CountBlack(checkbox_settings, image, name);
  piximg::ImageGuard opened;
  PIXIMG_CALL(piximg::ClonePrototype(*opened, image));
  PIXIMG_CALL(OpenImage(*opened, image, checkbox_settings.open_wing));
  piximg::ImageGuard merge;
  PIXIMG_CALL(piximg::ClonePrototype(*merge, image));
  CORE_CALL(MergeImage(&*merge, &image, &*opened, BIOP_DIF));
  CORE_CALL(LinTransformImage(&*merge, &*merge, -1, 255));
  return CountBlack(checkbox_settings, *merge, name);
}

CheckBoxRecognition CountBlack(const CheckboxProcessingWorkflowSettings& checkbox_settings, const PixImg& image,
                               std::string) {
  std::array<std::uint32_t, 256> hist{};
  PixImg hImg{};
  PIXIMG_CALL(piximg::WrapScalarVector<std::uint32_t>(hImg, &(hist[0]), 256, DO_HORIZONTAL));
  const std::uint8_t bounds[2] = {0, 255};
  CORE_CALL(Compute1ChImageHistogram(&hImg, bounds, &image));
  OtsuLevel o_level{};
  CORE_CALL(ComputeOtsuLevel(&o_level, &hImg, 0, 255));
  const std::int32_t limit = std::min(o_level.level, checkbox_settings.black_level_upper_bound);
  std::int64_t black_count = 0;
  for (std::int32_t v = 0; v < limit && v < 256; ++v) black_count += hist[static_cast<std::size_t>(v)];
  const double area = static_cast<double>(static_cast<std::int64_t>(image.width) * image.height);
  // Compared in double: a threshold share beyond the int range (or NaN)
  // decides as its value says, without an undefined conversion.
  const double black_level = std::trunc(area * checkbox_settings.black_percent_threshold);
  const TickStatus status = static_cast<double>(black_count) > black_level ? TICKED : EMPTY;
  return {0, status, static_cast<int>(std::min<std::int64_t>(black_count, INT32_MAX))};
}

}  // namespace qz::omr
