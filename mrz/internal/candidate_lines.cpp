#include "mrz/internal/candidate_lines.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace qz::ocr::internal {

bool TakeSortedCandidates(OcrFieldCollection& fields, std::size_t required, std::vector<CandidateLine>& candidates) {
  candidates.clear();
  if (fields.size() < required) {
    fields.clear();
    return false;
  }
  std::vector<std::pair<std::int32_t, const OcrFieldCollection::value_type*>> order;
  order.reserve(fields.size());
  for (const auto& entry : fields) order.emplace_back(entry.second.value.GetBoundingRect().y, &entry);
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  candidates.reserve(order.size());
  for (const auto& [top, entry] : order) candidates.push_back({entry->first, entry->second.value});
  return true;
}

void StoreSelection(OcrFieldCollection& fields, std::vector<CandidateLine> selection,
                    const std::vector<std::string>& output_fields) {
  for (std::size_t i = 0; i < selection.size() && i < output_fields.size(); ++i) selection[i].name = output_fields[i];
  fields.clear();
  for (CandidateLine& entry : selection) {
    fields[entry.name] = OcrField(std::move(entry.value), ConfidenceInfo(), true, false);
  }
}

}  // namespace qz::ocr::internal
