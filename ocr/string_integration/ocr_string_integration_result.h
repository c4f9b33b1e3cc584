#pragma once
// What a string-integrator session reports about the field it integrates:
// the integrated string with its confidence trail, whether integration may
// stop, and how many frames of what mean weight it represents.

#include <cstdint>

#include "common/ocr_records.h"

namespace qz::ocr {

struct OcrStringIntegrationResult {
  OcrString value;
  // The default trail (one entry, empty names, both confidences 1.0) until a
  // frame is integrated.
  ConfidenceInfo confidence;
  // Set by the session's stopper after a frame, or from outside by
  // SetTerminal.
  bool is_terminal = false;
  // The stopper's confidence in its decision: 1.0 when it declared the
  // result terminal, 0.0 otherwise.
  float terminal_confidence = 0.0f;
  float mean_weight = 0.0f;
  std::int32_t frame_count = 0;
};

}  // namespace qz::ocr
