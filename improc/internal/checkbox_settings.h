#pragma once
// Readers of the settings the checkbox recognizers share. An optional key is
// tested for presence first; a present key of the wrong type fails with the
// node's error. Integer keys take JSON integers only.

#include <cstdint>

#include "common/json_node.h"
#include "improc/checkbox_recognizer.h"

namespace qz::omr::internal {

// "empty_threshold", "doubt_threshold", "calculate_score_settings" (all four
// members required when present), "box_line_thickness" (likewise), in this
// order.
void ReadThresholdsAndScoreSettings(const qz::yajl::Node& settings, std::int32_t& empty_threshold,
                                    std::int32_t& doubt_threshold, CalculateScoreSettings& score);
void ReadBoxLineThickness(const qz::yajl::Node& settings, BoxLineThickness& thickness);

// The optional integer or string under key, left as it is when absent.
void ReadOptional(const qz::yajl::Node& settings, const char* key, std::int32_t& value);
void ReadOptional(const qz::yajl::Node& settings, const char* key, std::string& value);

}  // namespace qz::omr::internal
