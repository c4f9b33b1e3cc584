#pragma once
// The configuration of the segmenting MRZ engine (tolvex_internal::
// MrzInternalEngine): the MRZ subtypes it supports with their standard image
// sizes, the segmentation settings with one parameter record per document
// type (read by MrzSegmentator), the rejection and image-check settings, and
// the OCR engines that read the character cells. Built once from one JSON
// file of the bundle and read-only afterwards.
//
// The file:
//   {"supported_docsubtypes": {"INOPASSPORT": {"lines_count": 2, "line_length": 44,
//                                             "standard_width": 800, "standard_height": 200}, ...},
//    "segmentation_settings": {"img_zoom": 4, "step": 40, "q_err": 0.2, "segm_dev_thresh": 0.3,
//                              "wd_char": 7, "wd_gap": 4, "count_false": 4, "thresh_gap": 20,
//                              "do_second_pass": false, "sp_twolined_margin": 0.03,
//                              "sp_threelined_margin": 0.0,
//                              "doc_types": [{"nLines": 2, "nGaps": 45, ..., "name": "INOPASSPORT"}]},
//    "rejection_settings": {"focus_threshold": 0, "garbage_filtering_enabled": true,
//                           "salient_fields_threshold": 0, "field_reject_threshold": {...}},
//    "image_check_settings": {"focus_threshold": 0, "intensity_threshold": 0},
//    "ocr_engine": {"mclass": "OcrEngine", ...},
//    "orientation_ocrengine": {...}}            (optional)
//
// Errors (std::runtime_error): a missing section "failed to load <path>:
// supported_docsubtypes" (": segmentation_settings", ": rejection_settings",
// ": image_check_settings", ": ocr_engine"); a section that does not read the
// failed-call text naming the Configure call with BAD_ARGS; errors of the JSON
// loader and the OCR engine factory unchanged.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arch/file_path.h"
#include "common/json_node.h"
#include "nn/ocrengine/ocr_engine.h"

namespace tolvex_internal {

enum MrzDocSubtype : std::int32_t {
  MRZ_SUBTYPE_UNKNOWN = 0,  // a "doc_types" element with a name none of the thirteen
  INOPASSPORT = 1,
  NATIPASSPORT = 2,
  MRV_A = 3,
  MRV_B = 4,
  MRV_RUS = 5,
  TD_1 = 6,
  TD_2 = 7,
  ID_FRANCE = 9,
  CHE_DL = 10,
  BGR_VRD = 11,
  ID_ECUADOR = 12,
  ID_KENYA = 13,
  FOREIGNER_ID_RUS = 14,
  MRZ_SUBTYPE_NOT_READ = 15,  // a record whose name has not been read yet
};

// The subtype of an exact (case-sensitive) name; false for any other name.
bool MrzDocSubtypeFromName(const std::string& name, MrzDocSubtype& subtype);
// The bundle's document-type key of a subtype ("mrz.mrp" for INOPASSPORT...);
// empty for a value that is none of the thirteen.
std::string MrzDocSubtypeKey(MrzDocSubtype subtype);

struct MrzSubtypeSettings {
  MrzDocSubtype type = MRZ_SUBTYPE_NOT_READ;
  std::int32_t lines_count = 0;
  std::int32_t line_length = 0;
  std::int32_t standard_width = 0;
  std::int32_t standard_height = 0;

  // 0, or -1 for an unknown name or a missing or mistyped key.
  int Configure(const qz::yajl::Node& node, const std::string& name);
};

// One element of "doc_types": sizes in working-image pixels (the input
// reduced four times) unless said otherwise.
struct MrzDocTypeSegmentation {
  std::int32_t nLines = 0;
  std::int32_t nGaps = 0;  // character boundaries per line: characters + 1
  std::int32_t htChar = 0;
  std::int32_t wdChar = 0;
  std::int32_t wdGap = 0;
  std::int32_t realHtCell = 0;  // cell height in input pixels
  std::int32_t gapLine = 0;  // distance of neighbouring lines in rows
  std::int32_t gapDelta = 0;  // allowed deviation of a character pitch
  std::int32_t garbageTolerance = 0;  // extra boundaries tolerated
  std::int32_t standard_width = 0;
  float lambda1 = 0.0f;
  float lambda2 = 0.0f;
  MrzDocSubtype type = MRZ_SUBTYPE_NOT_READ;

  // 0, or -1 when "name" is none of the thirteen names (type is then
  // MRZ_SUBTYPE_UNKNOWN). Errors of the node layer propagate.
  int Configure(const qz::yajl::Node& node);
};

struct MrzSegmentationSettings {
  std::int32_t img_zoom = 0;
  std::int32_t step = 0;
  double q_err = 0.0;
  double segm_dev_thresh = 0.0;
  std::int32_t wd_char = 0;
  std::int32_t wd_gap = 0;
  std::int32_t count_false = 0;
  std::int32_t thresh_gap = 0;
  bool do_second_pass = false;
  double sp_twolined_margin = 0.03;
  double sp_threelined_margin = 0.0;
  std::vector<MrzDocTypeSegmentation> doc_types;

  // 0, or -1 on any error of the node layer.
  int Configure(const qz::yajl::Node& node);
};

struct MrzRejectionSettings {
  std::int32_t focus_threshold = 0;
  bool garbage_filtering_enabled = false;
  std::int32_t salient_fields_threshold = 0;
  std::map<std::string, double> field_reject_threshold;

  int Configure(const qz::yajl::Node& node);
};

struct MrzImageCheckSettings {
  std::int32_t focus_threshold = 0;
  std::int32_t intensity_threshold = 0;

  int Configure(const qz::yajl::Node& node);
};

class MrzInternalEngineData {
 public:
  explicit MrzInternalEngineData(const qz::arch::FilePath& path);

  std::map<MrzDocSubtype, MrzSubtypeSettings> subtype_settings;
  MrzSegmentationSettings segmentation_settings;
  MrzRejectionSettings rejection_settings;
  MrzImageCheckSettings image_check_settings;
  std::unique_ptr<qz::ocr::OcrEngine> ocr_engine;
  std::unique_ptr<qz::ocr::OcrEngine> orientation_ocrengine;  // null when not configured
};

}  // namespace tolvex_internal
