#pragma once
// The candidate lines of the lines selectors.

#include <string>
#include <vector>

#include "common/ocr_records.h"

namespace qz::ocr::internal {

struct CandidateLine {
  std::string name;
  OcrString value;
};

// One candidate per field, in the collection's order, then sorted stably by
// the top of their bounding rectangles.
std::vector<CandidateLine> SortedCandidates(const OcrFieldCollection& fields);

// Replaces the collection by the selection: the first output names go to the
// first entries, the rest keep their names; every field gets the default
// trail, accepted and not terminal.
void StoreSelection(OcrFieldCollection& fields, std::vector<CandidateLine> selection,
                    const std::vector<std::string>& output_fields);

}  // namespace qz::ocr::internal
