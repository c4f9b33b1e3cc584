#pragma once
// "test": a field integrator that integrates the text like "common" and says
// when it has become stable. Every frame is judged by the rejector (base
// weight 1.0 when still accepted, else 0.1) and weighted by
// "weighting_criterion": "default" the base; "conf" the base times the lowest
// best-variant confidence of the cells (0 for an empty value); "focus_score"
// the base times the mean focus score of the frame's images (0 without).
//
// Once "min_frames" frames were added since the last Reset, every frame runs
// the stability test: each frame of the history is added again to a clone of
// the string session, and the field is terminal when the mean distance of the
// clones' values to the current value is at most "threshold". The distance is
// the confidence-weighted edit distance below ("thresholding_type"
// "levenshtein") or its normalised form ("normalized_levenshtein"). Once
// terminal, the flag stays, across Reset too.
//
// With the session option "modellingMask" holding the item "integrator", a
// session writes <"debugDirectory" or "debug">/integrator_data_<field>
// [-<document_type>].json: {"data": [{"value", "ldist", "threshold"}, ...]},
// closed with "wtf&!", "reset" by Reset. A field or document type holding
// "/", "\" or ".." writes no file; the log never fails the integration.
//
// Settings, in reading order: "internal_integrator", "weighting_rejector"
// (required), "attributes_integrator" (optional), each a node or a file path;
// "thresholding_type" (else "Unknown thresholding type \"<t>\""), "threshold",
// "min_frames" (a negative count never tests), "min_accumulated_weight"
// (required, unused), "weighting_criterion".

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "ocr/field_integration/ocr_field_integrator.h"
#include "ocr/string_integration/ocr_string_integrator.h"
#include "ocr/string_integration/rejector.h"

namespace qz::ocr {

// The edit distance of two strings whose cells are distributions over codes:
// the cost of a substitution is half the L1 distance of the two cells, of an
// insertion or deletion that of the cell against the gap cell {'@', 1.0}.
// Single precision.
float OcrStringEditDistance(const OcrString& a, const OcrString& b);
// 2 d / (m + n + d) for strings of m and n cells; 0 for two empty strings.
float NormalizedOcrStringEditDistance(const OcrString& a, const OcrString& b);

class TestOcrFieldIntegrator final : public OcrFieldIntegrator {
 public:
  TestOcrFieldIntegrator(const yajl::Node& settings, const arch::FilePath& base);
  std::string GetName() const override { return "test"; }
  std::unique_ptr<OcrFieldIntegratorSession> CreateSession(
      const std::map<std::string, std::string>& session_options,
      const std::map<std::string, std::string>& document_context) const override;
  std::unique_ptr<OcrFieldIntegrator> Create(const yajl::Node& settings, const arch::FilePath& base) const override;

  struct Settings {
    int thresholding_type = 0;  // 0 plain distance, 1 normalised
    float threshold = 0.0f;
    std::uint64_t min_frames = 0;
    float min_accumulated_weight = 0.0f;
    std::string weighting_criterion = "default";
  };

 private:
  std::unique_ptr<OcrStringIntegrator> internal_integrator_;
  std::shared_ptr<Rejector> weighting_rejector_;
  std::unique_ptr<OcrFieldIntegrator> attributes_integrator_;
  Settings settings_;
};

}  // namespace qz::ocr
