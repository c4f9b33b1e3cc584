#pragma once
// "mrz_integrator": a string integrator for a whole machine-readable zone that
// arrives as one string, its lines concatenated. It does not align the zone
// character by character: every frame's zone is split into lines by its
// length, its MRZ type is recognised with the MRZ language model, the lines
// are cut into the type's fields, and every field is integrated by a session
// of the configured internal integrator (one per type and field). The type
// whose frames have the highest summed probability makes up the result, which
// is composed back from that type's integrated fields. The session turns
// terminal when every field session of that type is terminal; only Reset or
// SetTerminal(false) clears it.
//
// Settings:
//   "language_model"       path of the model (relative to the integrator's
//                          path, ":/" from the bundle root), shared through
//                          the bundle's component cache;
//   "internal_integrator"  the configuration node of the integrator of each
//                          field.
//
// The count (frame_count and GetCount) and the mean weight cover every
// non-empty frame up to the last one whose type was recognised. Trails of the
// same shape are averaged entry by entry; any other trail gives the result the
// single entry {"OcrStringIntegrator", "mrz_integrator", q, q}. Weights of 0 or
// below count as 0, and where all are 0 every frame weighs alike. Reset keeps
// the type scores, so that a type seen before still wins over a new frame's
// weaker one. Sessions share the model and the internal integrator, so they
// may outlive the integrator.

#include <memory>
#include <string>

#include "mrz/mrz_language_model.h"
#include "ocr/string_integration/ocr_string_integrator.h"

namespace qz::ocr {

class MrzIntegrator final : public OcrStringIntegrator {
 public:
  MrzIntegrator(const yajl::Node& settings, const arch::FilePath& path);
  std::string GetName() const override { return "mrz_integrator"; }
  std::unique_ptr<OcrStringIntegratorSession> CreateSession(
      const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<OcrStringIntegrator> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  std::shared_ptr<const OcrStringIntegrator> internal_integrator_;
  std::shared_ptr<const MrzLanguageModel> language_model_;
};

}  // namespace qz::ocr
