#pragma once
// "dynamic": places a fixed vertical layout on the zone. The zone is, top to
// bottom, gap lines and field lines in turn, each field line gaps and fields
// in turn left to right, all with nominal sizes and tolerances. A
// grid-restricted dynamic programming search finds the placement whose
// fields hold the most (cost-weighted) ink; a refinement then moves line
// edges and re-places elements so that field and gap pixels separate best
// as two brightness classes, which also gives the zone's confidence.
//
//   {"preprocessing": {...} | "file.json",          (text/image_preprocessing.h)
//    "settings": {"gap_left": 0, "gap_right": 0, "gap_top": 0, "gap_bot": 0,
//                 "grid_step_x": 1, "grid_step_y": 1, "rejection_threshold": 0.1,
//                 "default_gap_dp_cost": 0, "default_gap_otsu_cost": 1,
//                 "adapter_top_padding": 0, "adapter_bot_padding": 0, "local_otsu_window_wing": -1},
//    "layout": [{"line_type": "gap", "height": 20, "delta_height": 20},
//               {"line_type": "field", "height": 30, "delta_height": 5,
//                "fields": [{"field_type": "gap", "width": 50, "delta_width": 50},
//                           {"field_type": "field", "width": 200, "cost": 1, "field_name": "name",
//                            "is_optional": false},
//                           {"field_type": "gap", "width": 50, "delta_width": 50}]},
//               {"line_type": "gap", "height": 20, "delta_height": 20}],
//    "input_fields_sequence": [...], "output_fields_sequence": [...]}
//
// Costs are stored times 20, truncated. Construction refuses grid steps
// below 1, negative sizes, tolerances and paddings, and costs whose scaled
// value leaves int32, naming the key. Sums and scores are 64-bit.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "text/image_preprocessing.h"
#include "text/vertical_segmentator.h"

namespace vsg {

struct DynamicSettings {
  std::int32_t grid_step_x = 1, grid_step_y = 1;
  std::int32_t gap_left = 0, gap_right = 0, gap_top = 0, gap_bot = 0;
  float rejection_threshold = 0.0f;
  std::int32_t default_gap_dp_cost = 0, default_gap_otsu_cost = 0;
  std::int32_t local_otsu_window_wing = -1;
  std::int32_t adapter_top_padding = 0, adapter_bot_padding = 0;
};

struct DynamicLayoutField {
  std::int32_t kind = 0;  // 1 field, 0 gap
  std::int32_t width = 0, delta_width = 0;
  std::int32_t gap_right = 0, gap_left = 0, gap_bot = 0, gap_top = 0;
  std::int32_t dp_cost = 0, otsu_cost = 0;
  std::string field_name;
  bool is_optional = false;
};

struct DynamicLayoutLine {
  std::int32_t kind = 0;  // 1 field line, 0 gap line
  std::int32_t height = 0, delta_height = 0;
  std::int32_t otsu_cost = 0;
  std::vector<DynamicLayoutField> fields;
};

struct FoundSegment {
  std::int32_t x0 = 0, x1 = 0, kind = 0;
};

struct FoundLine {
  std::int32_t top = 0, bottom = 0, kind = 0;
  std::vector<FoundSegment> segments;
};

// Weighted pixel counts and ink of the gap and field classes.
struct ClassSums {
  std::int64_t gap_weight = 1, field_weight = 1, gap_ink = 0, field_ink = 255;
};

class DynamicVerticalSegmentator final : public VerticalSegmentator {
 public:
  DynamicVerticalSegmentator(const qz::yajl::Node& config, const qz::arch::FilePath& path);

  std::string GetName() const override { return "dynamic"; }
  std::map<std::string, FieldData> Process(const PixImg& zone_image, float& confidence,
                                           const std::string& zone_name) const override;
  std::set<std::string> GetSupportedFields() const override;
  std::unique_ptr<VerticalSegmentator> Create(const qz::yajl::Node& settings,
                                              const qz::arch::FilePath& dir) const override;

  // The search on a one-channel 8-bit image with dark text; adds the reported
  // fields to fields and sets confidence. Failures are thrown.
  int FindLines(const PixImg& zone_image, std::map<std::string, FieldData>& fields, float& confidence) const;

  const std::vector<DynamicLayoutLine>& GetLayout() const { return layout_; }
  const DynamicSettings& GetSettings() const { return settings_; }

 private:
  std::vector<DynamicLayoutLine> layout_;
  DynamicSettings settings_;
  std::unique_ptr<qz::text::ImagePreprocessing> preprocessing_;
  std::vector<std::string> input_fields_sequence_;
  std::vector<std::string> output_fields_sequence_;
};

}  // namespace vsg
