#pragma once
// "common": the general field integrator. Each frame's field goes, as a copy
// judged by the rejector, to a string integrator with a weight by
// "weighting_criterion":
//   "default"      1.0 when the rejector leaves the copy accepted, else 0.1;
//   "focus_score"  the mean focus score of the frame's images (0 without);
//   "conf"         the lowest best-variant confidence of the copy's cells
//                  (at most 1.0; 0.5 for an empty value);
// and, when "attributes_integrator" is set, to a nested field integrator. The
// result is the string integrator's value, trail and state with the nested
// result's attributes, always accepted.
//
// Settings: "internal_integrator" and "weighting_rejector" (required),
// "attributes_integrator" (optional), each a node or a file path relative to
// the base; "weighting_criterion" (default "default"), checked by AddField,
// which throws "Undefined type of weighting criterion \"<c>\"" before the
// rejector runs.

#include <map>
#include <memory>
#include <string>

#include "ocr/field_integration/ocr_field_integrator.h"
#include "ocr/string_integration/ocr_string_integrator.h"
#include "ocr/string_integration/rejector.h"

namespace qz::ocr {

class CommonOcrFieldIntegrator final : public OcrFieldIntegrator {
 public:
  CommonOcrFieldIntegrator(const yajl::Node& settings, const arch::FilePath& base);
  std::string GetName() const override { return "common"; }
  std::unique_ptr<OcrFieldIntegratorSession> CreateSession(
      const std::map<std::string, std::string>& session_options,
      const std::map<std::string, std::string>& document_context) const override;
  std::unique_ptr<OcrFieldIntegrator> Create(const yajl::Node& settings, const arch::FilePath& base) const override;

 private:
  std::unique_ptr<OcrStringIntegrator> string_integrator_;
  std::shared_ptr<Rejector> weighting_rejector_;
  std::unique_ptr<OcrFieldIntegrator> attributes_integrator_;
  std::string weighting_criterion_ = "default";
};

}  // namespace qz::ocr
