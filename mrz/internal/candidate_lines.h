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
// the top of their bounding rectangles. With fewer fields than `required`
// the collection is emptied and there are no candidates (false).
bool TakeSortedCandidates(OcrFieldCollection& fields, std::size_t required, std::vector<CandidateLine>& candidates);

// Replaces the collection by the selection: the first output names go to the
// first entries, the rest keep their names; every field gets the default
// trail, accepted and not terminal.
void StoreSelection(OcrFieldCollection& fields, std::vector<CandidateLine> selection,
                    const std::vector<std::string>& output_fields);

}  // namespace qz::ocr::internal
