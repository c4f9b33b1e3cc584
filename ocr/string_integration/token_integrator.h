#pragma once
// "token": integrates strings of equal length cell by cell. Every frame is
// kept as a token (its cells with the variants in ascending code order and
// confidences as shares of their sum, its trail, weight and a ranking
// confidence); every frame ranks all tokens (most confident first, ties in
// arrival order), groups them by length (the first group to reach
// "tokens_cutoff" members, else the largest, the shorter among equals) and
// merges that group from scratch by the cell rule:
//
//   "confidence_sumrule"  weighted mean of the confidences;
//   "presoftmax_sumrule"  weighted mean of the scores, then softmax;
//   "presoftmax_maxrule"  weighted maximum of the scores, then softmax.
//
// Settings: "cell_integration_method" ("confidence_sumrule"),
// "weight_relevance" (0: the token confidence is the base confidence times
// weight^relevance), "tokens_cutoff" (10), "use_input_cumulative_confidence"
// (true: the base is the trail's last cumulative confidence; false: the mean
// margin between the two best variants), "integrate_confidence_info" (true:
// trails of equal shape are averaged entry by entry), "stopper",
// "integrate_score" (false), "integrate_empty_fields" (false). An unknown
// method is std::runtime_error "TokenIntegrator: unknown cell integration
// method <method>".
//
// Variants are paired by position only when the two cells hold the same
// number of variants with the same codes; any other pair of cells is merged
// code by code, so repeated codes never fail a frame. GetCount counts every
// frame; the stopper judges every frame; a clone carries the whole state.

#include <cstdint>
#include <memory>
#include <string>

#include "ocr/string_integration/ocr_string_integrator.h"

namespace qz::ocr {

class TokenIntegrator final : public OcrStringIntegrator {
 public:
  enum class CellRule : std::int32_t { kConfidenceSum = 0, kPresoftmaxSum = 1, kPresoftmaxMax = 2 };

  struct Settings {
    CellRule cell_rule = CellRule::kConfidenceSum;
    float weight_relevance = 0.0f;
    std::int64_t tokens_cutoff = 10;
    bool use_input_cumulative_confidence = true;
    bool integrate_confidence_info = true;
    bool integrate_score = false;
    bool integrate_empty_fields = false;
  };

  TokenIntegrator(const yajl::Node& settings, const arch::FilePath& path);
  std::string GetName() const override { return "token"; }
  std::unique_ptr<OcrStringIntegratorSession> CreateSession(
      const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<OcrStringIntegrator> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  Settings settings_;
  std::unique_ptr<Stopper> stopper_;
};

}  // namespace qz::ocr
