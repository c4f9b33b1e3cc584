#pragma once
// What every attribute-integrator session shares: the result field (a default
// field of which each integrator changes only what it says), the count, and
// SetTerminal, GetResult and GetCount.

#include <cstddef>

#include "ocr/field_integration/ocr_field_integrator.h"

namespace qz::ocr::internal {

class AttributesSession : public OcrFieldIntegratorSession {
 public:
  // Sets the result field's own flag only; the next AddField that copies the
  // incoming field's flag overwrites it.
  void SetTerminal(bool terminal) override { result_field_.is_terminal = terminal; }
  // The result field; terminal_confidence its confidence (an empty trail
  // reads as 0.0), weight 1.0 and has_value 1.
  OcrFieldIntegrationResult GetResult() const override {
    OcrFieldIntegrationResult result;
    result.field = result_field_;
    result.is_terminal = result_field_.is_terminal;
    result.terminal_confidence = result_field_.confidence.GetCumulativeConfidence();
    result.weight = 1.0f;
    result.has_value = 1;
    return result;
  }
  std::size_t GetCount() const override { return count_; }

 protected:
  // The opening of most AddFields: the incoming field's whole trail and its
  // terminal flag.
  void TakeTrailAndFlag(const OcrField& field) {
    result_field_.confidence = field.confidence;
    result_field_.is_terminal = field.is_terminal;
  }

  OcrField result_field_;
  std::size_t count_ = 0;
};

}  // namespace qz::ocr::internal
