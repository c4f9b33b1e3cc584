#pragma once
// The Russian internal passport's infrared presence checks: they turn the
// presence verdicts that the forensic zone processors wrote under infrared
// and visible light into one forensic check field each. Every member is a
// field name, required, and taken with Child (an absent member, or settings
// that are not an object, is "no such child: <key>"; a member that is not a
// string, null included, "node not a string"), in the order listed.
//
// "rus_passport_p01_ir", the static text of the data page:
//   "left_stat_text_presence_ir", "right_stat_text_presence_ir",
//   "left_stat_text_presence_vis", "right_stat_text_presence_vis" (the
//   verdicts at the left and right of the page under each light) and
//   "output_field_name" (the check field written).
// "rus_passport_p04_ir", the two photo marks of page 4:
//   "bottom_photo_mark_presence_ir", "top_photo_mark_presence_ir" and
//   "output_field_name".

#include <string>
#include <vector>

#include "common/ocr_records.h"
#include "recognizer/postprocessors/declare_postprocessor.h"

namespace tolvex_internal {

struct RusPassportP01IRSettings {
  std::string left_ir_field_name;
  std::string right_ir_field_name;
  std::string left_vis_field_name;
  std::string right_vis_field_name;
  std::string output_field_name;
};

struct RusPassportP04IRSettings {
  std::string bottom_mark_field_name;
  std::string top_mark_field_name;
  std::string output_field_name;
};

TOLVEX_DECLARE_CONFIGURED_POSTPROCESSOR(RusPassportP01IRPostprocessor, "rus_passport_p01_ir", RusPassportP01IRSettings)
TOLVEX_DECLARE_CONFIGURED_POSTPROCESSOR(RusPassportP04IRPostprocessor, "rus_passport_p04_ir", RusPassportP04IRSettings)

// Appends a copy of the field's attribute `key` to `values` when the field
// has it; equal values are not merged.
void AppendFieldAttribute(std::vector<std::string>& values, const qz::ocr::OcrField& field, const std::string& key);

}  // namespace tolvex_internal
