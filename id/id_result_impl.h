#pragma once
// The record behind an IdResult. The document session's conversion writes
// every member through IdResult::GetImplementation; other producers use the
// result's Set operations.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/strings_set.h"
#include "id/id_fields.h"
#include "id/id_template_results.h"

namespace qz::id {

// How the recognizer integrates one field over frames.
struct IdFieldIntegrationState {
  bool is_terminal = false;
  std::int32_t count = 0;
};

struct IdResultImpl {
  std::string document_type;
  common::StringsSetImpl seen_templates;
  common::StringsSetImpl terminal_templates;
  std::vector<IdTemplateDetectionResult> template_detection_results;
  std::vector<IdTemplateSegmentationResult> template_segmentation_results;
  bool is_terminal = false;
  std::map<std::string, IdTextField> text_fields;
  std::map<std::string, IdImageField> image_fields;
  std::map<std::string, IdAnimatedField> animated_fields;
  std::map<std::string, IdCheckField> check_fields;
  std::map<std::string, IdTextField> forensic_text_fields;
  std::map<std::string, IdImageField> forensic_image_fields;
  std::map<std::string, IdAnimatedField> forensic_animated_fields;
  std::map<std::string, IdCheckField> forensic_check_fields;
  std::map<std::string, IdTextField> raw_text_fields;
  std::map<std::string, IdImageField> raw_image_fields;
  // Text field name -> the raw fields it was built from, and the inverse.
  std::map<std::string, std::set<std::string>> raw_names_of_fields;
  std::map<std::string, std::set<std::string>> fields_of_raw_names;
  // Always empty: the range the correspondence iterators give for a name
  // without an entry.
  std::set<std::string> empty_name_set;
  // Frames the recognizer rejected since the session was created or reset.
  std::int32_t rejected_frames = 0;
  std::map<std::string, IdFieldIntegrationState> field_integration_states;
};

}  // namespace qz::id
