#pragma once
// The configuration of one zone of a document template: where the zone lies
// on the template (its bands), which zone workflow reads it, which checks the
// zone session runs on it, from which image layer it is cut, and under which
// names its fields are published. Templates build one per member of their
// "zones" object; it is immutable afterwards.
//
// Keys (read in this order; keys not listed are ignored):
//   "workflow"       required: a bundle path of a zone-workflow file (one
//                    workflow per resolved path, shared by every zone naming
//                    it) or an inline configuration (private to this zone)
//   geometry         the first present of "band" [x0, y0, x1, y1, thickness],
//                    "rect" [x, y, w, h], "relative_band", "relative_rect",
//                    "bands", "rects", "relative_rects" (arrays of those);
//                    thickness (or height) must be positive
//   "size_override"  [width, height]: both non-zero cut every band to that
//                    size; negative values are refused
//   "lead_spectrum_type" ("vis"), "highlight_rejection" ("no" | "core" |
//   "full"), "acceptable_highlight_fraction" (0.01), "validity_fraction" (0),
//   "output_finger_field_name" (""), "finger_fraction" (0), "min_field_count"
//   (0, kept modulo 256), "use_source_image", "flip_horizontally",
//   "keep_original_resolution", "keep_original_ratio",
//   "reduce_image_channels", "fields_translation" {name: output name},
//   "fields_prefix", "fields_postfix", "force_processing" (false each).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arch/file_path.h"
#include "common/json_node.h"
#include "piximg/pix_img.h"

namespace qz::zpw {

class ZoneProcessingWorkflow;

// The identity of a zone; zone_name is "<template>:<zone key>" for zones of
// templates.
struct DocumentZoneInfo {
  std::string document_name;
  std::string template_name;
  std::string zone_name;
};

// A thick segment from (x0, y0) to (x1, y1) in template pixels.
struct ZoneBand {
  std::int32_t x0 = 0;
  std::int32_t y0 = 0;
  std::int32_t x1 = 0;
  std::int32_t y1 = 0;
  std::int32_t thickness = 0;
};

// The same as fractions of the reference size: x values of its width, y
// values and the thickness of its height.
struct RelativeZoneBand {
  double x0 = 0.0;
  double y0 = 0.0;
  double x1 = 0.0;
  double y1 = 0.0;
  double thickness = 0.0;
};

enum HighlightRejectionType : std::int32_t {
  HIGHLIGHT_REJECTION_NO = 0,
  HIGHLIGHT_REJECTION_CORE = 1,
  HIGHLIGHT_REJECTION_FULL = 2,
};

class DocumentZoneConfiguration {
 public:
  // No bands, no workflow, the defaults above.
  DocumentZoneConfiguration();
  // Every failure is an exception and no configuration results:
  //   the node's errors for members of the wrong type or band arrays too
  //   short ("incorrect index: <i>"); for a zone without "workflow" the
  //   factory's "calling MaybeChild(type) from non-existing node";
  //   std::runtime_error "Unknown type of highlight rejector: <value>. The
  //   allowed list of types are: core, full, no";
  //   std::runtime_error "DocumentZoneConfiguration: zone <name>: \"<key>\"
  //   ..." for a non-positive or non-finite band thickness, coordinates
  //   outside the 32-bit range and a negative "size_override";
  //   the component cache's and workflow factory's errors.
  DocumentZoneConfiguration(const qz::yajl::Node& node, const qz::arch::FilePath& path,
                            const DocumentZoneInfo& info);
  ~DocumentZoneConfiguration();

  const std::string& GetDocumentName() const { return info_.document_name; }
  const std::string& GetTemplateName() const { return info_.template_name; }
  const std::string& GetZoneName() const { return info_.zone_name; }
  const DocumentZoneInfo& GetZoneInfo() const { return info_; }
  const std::vector<ZoneBand>& GetBands() const { return bands_; }
  const std::vector<RelativeZoneBand>& GetRelativeBands() const { return relative_bands_; }
  // Both size_override values non-zero.
  bool HasSizeOverride() const { return size_override_.width != 0 && size_override_.height != 0; }
  MinSize GetSizeOverride() const { return size_override_; }
  bool GetFlipHorizontally() const { return flip_horizontally_; }
  bool GetUseSourceImage() const { return use_source_image_; }
  bool GetReduceImageChannels() const { return reduce_image_channels_; }
  bool GetKeepOriginalResolution() const { return keep_original_resolution_; }
  bool GetKeepOriginalRatio() const { return keep_original_ratio_; }
  bool GetForceProcessing() const { return force_processing_; }
  const std::string& GetOutputFingerFieldName() const { return output_finger_field_name_; }
  double GetValidityFraction() const { return validity_fraction_; }
  double GetFingerFraction() const { return finger_fraction_; }
  double GetAcceptableHighlightFraction() const { return acceptable_highlight_fraction_; }
  std::uint8_t GetMinFieldCount() const { return min_field_count_; }
  const std::string& GetLeadSpectrumType() const { return lead_spectrum_type_; }
  HighlightRejectionType GetHighlightRejectionType() const { return highlight_rejection_; }
  const std::shared_ptr<ZoneProcessingWorkflow>& GetWorkflow() const { return workflow_; }

  // fields_prefix + (fields_translation[field_name], or field_name itself
  // when it has no entry) + fields_postfix: the name under which the zone's
  // field is published.
  std::string GetOutputFieldName(const std::string& field_name) const;

 private:
  void ReadGeometry(const qz::yajl::Node& node);

  std::vector<ZoneBand> bands_;
  std::vector<RelativeZoneBand> relative_bands_;
  MinSize size_override_{0, 0};
  DocumentZoneInfo info_;
  bool flip_horizontally_ = false;
  bool use_source_image_ = false;
  bool reduce_image_channels_ = false;
  bool keep_original_resolution_ = false;
  bool keep_original_ratio_ = false;
  bool force_processing_ = false;
  std::string output_finger_field_name_;
  double validity_fraction_ = 0.0;
  double finger_fraction_ = 0.0;
  double acceptable_highlight_fraction_ = 0.01;
  std::uint8_t min_field_count_ = 0;
  std::string lead_spectrum_type_ = "vis";
  std::map<std::string, std::string> fields_translation_;
  std::string fields_prefix_;
  std::string fields_postfix_;
  HighlightRejectionType highlight_rejection_ = HIGHLIGHT_REJECTION_NO;
  std::shared_ptr<ZoneProcessingWorkflow> workflow_;
};

}  // namespace qz::zpw
