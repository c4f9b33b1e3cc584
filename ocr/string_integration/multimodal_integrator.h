#pragma once
// "multimodal": integrates fields whose frames may show different readings
// (modes). Every frame joins a class of similar frames, each class is
// integrated by a session of the nested "class_integrator", and GetResult
// reports the best class's result.
//
// Classes by distance ("class_distance_type"): the frame joins the class
// whose result is nearest (the earlier among equals) when that distance is
// below "class_distance_threshold" (2.0), else opens a class:
//   "only_length"     0 for equal lengths, else the largest float;
//   "length_and_l1"   the largest over the positions of the L1 distance of the
//                     two cells (the frame's as shares of their sum);
//   "levenshtein"     (E(frame, best text of the result) + E(result, best text
//                     of the frame)) / (sum of the two lengths), E the
//                     WeightedEditDistance below; two empty strings give NaN,
//                     which joins no class.
// Classes by pattern ("pattern_selection"): the stored postprocessor
// "pattern_postprocessor" (a path) rewrites {"<input name>": frame} into
// candidate fields; the most confident candidate names the class and is
// integrated in it with the frame's trail; no candidate drops the frame
// uncounted.
//
// The result class ("class_choice_type"): "only_confidence" (the class
// results' mean margin between their two best variants, or with patterns
// their trail's last cumulative confidence), "size_then_confidence",
// "size_thresholded_then_confidence" (classes of at least
// "class_size_threshold" x frames count as large and win over small ones;
// that size is kept within [0, frames + 1]), "only_size".
//
// Errors: std::invalid_argument "unsupported class distance type: <v>",
// "unsupported class choice type: <v>"; those of the nested integrator and of
// the postprocessor pass through. A "levenshtein" frame holding a cell without
// variants is std::out_of_range before anything changes; a class result's
// cell without variants reads as no character.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ocr/postprocessor.h"
#include "ocr/string_integration/ocr_string_integrator.h"

namespace qz::ocr {

// The edit distance of a string of cells against a text, where substituting a
// cell by a character costs the cell's best confidence minus the confidence it
// gives that character (1 when it gives none), and deleting or inserting
// costs 1. For cells of one certain variant it is the Levenshtein distance of
// the best text. A cell without variants gives no character.
float WeightedEditDistance(const OcrString& cells, const std::vector<std::uint16_t>& text);

class MultimodalIntegrator final : public OcrStringIntegrator {
 public:
  enum class Distance : std::int32_t { kOnlyLength = 0, kLengthAndL1 = 1, kLevenshtein = 2, kPatternSelection = 3 };
  enum class Choice : std::int32_t {
    kOnlyConfidence = 0,
    kSizeThenConfidence = 1,
    kSizeThresholdedThenConfidence = 2,
    kOnlySize = 3
  };
  struct Settings {
    Distance distance = Distance::kOnlyLength;
    Choice choice = Choice::kOnlyConfidence;
    float class_size_threshold = 0.0f;
    float class_distance_threshold = 2.0f;
    std::string pattern_input_name;
  };

  MultimodalIntegrator(const yajl::Node& settings, const arch::FilePath& path);
  std::string GetName() const override { return "multimodal"; }
  std::unique_ptr<OcrStringIntegratorSession> CreateSession(
      const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<OcrStringIntegrator> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  Settings settings_;
  std::shared_ptr<const OcrStringIntegrator> class_integrator_;
  std::shared_ptr<const Postprocessor> pattern_postprocessor_;
};

}  // namespace qz::ocr
