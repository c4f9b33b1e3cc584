#pragma once
// What the "common" and "test" field integrators share: their nested string
// integrator and rejector, built from a node or a file path, and the
// measures their frame weights are made of.

#include <memory>
#include <string>
#include <vector>

#include "arch/file_path.h"
#include "common/json_node.h"
#include "common/ocr_records.h"
#include "ocr/field_integration/ocr_field_integrator.h"
#include "ocr/string_integration/ocr_string_integrator.h"
#include "ocr/string_integration/rejector.h"
#include "piximg/pix_img.h"

namespace qz::ocr::internal {

// A string naming a file relative to `base` (":/" from the loader root), or
// an inline configuration node; an absent entry fails on its missing "type".
std::unique_ptr<OcrStringIntegrator> CreateStringIntegratorEntry(const yajl::Node& entry, const arch::FilePath& base);
std::unique_ptr<Rejector> CreateRejectorEntry(const yajl::Node& entry, const arch::FilePath& base);

// Whether the criterion is one of "default", "focus_score" and "conf".
bool IsWeightingCriterion(const std::string& criterion);
// std::runtime_error "Undefined type of weighting criterion \"<criterion>\"".
[[noreturn]] void ThrowUndefinedCriterion(const std::string& criterion);

// The mean focus score (quantile 0.95) of the images, a failing score counting
// as 0; 0 without images.
float MeanFocusScore(const std::vector<PixImg>& images);

// The smallest, over the cells, of the best variant's confidence, starting
// from 1.0; `empty` for a value without cells. A cell without variants throws
// "OcrCell::GetBestByConfidence: no variants".
float LowestBestConfidence(const OcrString& value, float empty);

// The record of a field integrated by a string integrator: its value and
// trail with the attributes of the attributes session's result (none without
// one), accepted and not terminal itself; the record's terminal flag,
// terminal confidence, weight and has-value flag are the string result's.
OcrFieldIntegrationResult IntegratedResult(const OcrStringIntegrationResult& integrated,
                                           const OcrFieldIntegratorSession* attributes_session);

}  // namespace qz::ocr::internal
