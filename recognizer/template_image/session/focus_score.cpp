// The focus score of a template image: the grey image's focus estimate with
// the bright runs along the left and right borders masked.

#include "common/focus_score.h"
#include "piximg/guarded_call.h"
#include "piximg/record.h"
#include "piximg/reduce_channels.h"
#include "recognizer/template_image/template_image_integrator.h"

namespace tolvex_internal {

real32_t TemplateImageIntegratorSession::ComputeFocusScore(const PixImg& image, const real32_t& scale) const {
  piximg::ImageGuard gray_input_image, mask;
  PIXIMG_CALL(piximg::CloneDimensionedPrototype(gray_input_image.get(), image, 1));
  CORE_CALL(ReduceImageChannels(&gray_input_image.get(), &image, COOP_AVE));
  PIXIMG_CALL(piximg::ClonePrototype(mask.get(), gray_input_image.get()));
  std::int32_t bad_count = 0;
  CORE_CALL(ComputeMask1Ch(mask.get(), gray_input_image.get(), &shot_integrator_params_.focus_options_, &bad_count));
  const PixImg& gray = gray_input_image.get();
  const float ratio =
      static_cast<float>(static_cast<double>(bad_count) / (static_cast<double>(gray.height) * gray.width));
  if (ratio > shot_integrator_params_.out_of_frame_threshold) return 0.0f;
  real32_t focus = 0.0f;
  CORE_CALL(EstimateFocusScoreWrapper(&focus, gray, mask.get(), 0.95f));
  return scale * focus;
}

}  // namespace tolvex_internal
