#pragma once
// "checkbox_recognizer2": counts the dark pixels of the checkbox image, dark
// meaning below the image's own Otsu level capped by
// "black_level_upper_bound"; the box is TICKED when the count exceeds
// "black_percent_threshold" of the image's area, else EMPTY (never DOUBT).
// For every "checkbox_type" but "covered" the count is taken on the top-hat
// image 255 - (image - opening), which keeps only the dark details that an
// opening window of wing "open_wing" does not fit (pixels outside the image
// count as white).
//
// Settings: "empty_threshold", "doubt_threshold", "calculate_score_settings",
// "box_line_thickness" (read, not used here), "open_wing" (0),
// "black_percent_threshold" (required, number), "black_level_upper_bound"
// (required, integer), "checkbox_type" ("crossed").

#include <memory>
#include <string>

#include "improc/checkbox_recognizer.h"

namespace qz::omr {

class CheckBoxRecognizer2 final : public CheckBoxRecognizerInterface {
 public:
  CheckBoxRecognizer2(const qz::yajl::Node& settings, const qz::arch::FilePath& dir);

  std::string GetName() const override { return "checkbox_recognizer2"; }
  CheckBoxRecognition Recognize(const PixImg& image, const std::string& name) const override;
  std::unique_ptr<CheckBoxRecognizerInterface> Create(const qz::yajl::Node& settings,
                                                      const qz::arch::FilePath& dir) const override;

  const CheckboxProcessingWorkflowSettings& GetCheckboxSettings() const { return checkbox_settings; }

 private:
  CheckboxProcessingWorkflowSettings checkbox_settings;
};

// The decision of recognizer 2 on a one-channel TYP_UINT8 image; the error
// code of the result is always 0 (failures are exceptions).
CheckBoxRecognition RecogCheckbox2(const CheckboxProcessingWorkflowSettings& checkbox_settings, const PixImg& image,
                                   std::string name);
// The black count of image and the status it gives.
CheckBoxRecognition CountBlack(const CheckboxProcessingWorkflowSettings& checkbox_settings, const PixImg& image,
                               std::string name);

}  // namespace qz::omr
