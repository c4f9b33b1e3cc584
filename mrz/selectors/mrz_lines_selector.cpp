#include "mrz/selectors/mrz_lines_selector.h"

#include <algorithm>
#include <cstdint>

#include "mrz/internal/candidate_lines.h"

namespace qz::ocr {

namespace {

constexpr std::uint16_t kSpace = 0x20;

struct Extent {
  std::int64_t min_x;
  std::int64_t max_x;
};

Extent ExtentOf(const OcrCell& cell) {
  const MinRect box = cell.GetBoundingRect();
  return {box.x, static_cast<std::int64_t>(box.x) + box.width};
}

// A blank cell is no space.
bool LeadsWithSpace(const OcrCell& cell) { return !cell.variants.empty() && cell.variants.front().value == kSpace; }

// The cells of `line` reaching into [left, right), without one space cell at
// each end.
void Clip(const OcrString& line, std::int64_t left, std::int64_t right, OcrString& out) {
  out.cells.clear();
  for (const OcrCell& cell : line.cells) {
    const Extent extent = ExtentOf(cell);
    if (extent.min_x < right && extent.max_x >= left) out.cells.push_back(cell);
  }
  if (!out.cells.empty() && LeadsWithSpace(out.cells.front())) out.cells.erase(out.cells.begin());
  if (!out.cells.empty() && LeadsWithSpace(out.cells.back())) out.cells.pop_back();
}

}  // namespace

MrzLinesSelector::MrzLinesSelector(const yajl::Node& settings, const arch::FilePath& path) {
  const std::string formatter = settings.MaybeChild("formatter").AsString();
  formatter_.SetPath(path / formatter);
  settings.Child("output_fields").ToVector(output_fields_);
}

void MrzLinesSelector::Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>&) const {
  const std::size_t required = output_fields_.size();
  std::vector<internal::CandidateLine> candidates;
  if (!internal::TakeSortedCandidates(fields, required, candidates)) return;
  const std::size_t count = candidates.size();
  std::vector<OcrString> clipped(count);
  const std::map<std::string, std::string> no_options;
  for (std::size_t base = 0; base < count; ++base) {
    const MinRect extent = candidates[base].value.GetBoundingRect();
    const std::int64_t left = extent.x;
    const std::int64_t right = left + extent.width;
    for (std::size_t j = 0; j < count; ++j) Clip(candidates[j].value, left, right, clipped[j]);
    for (std::size_t s = count - required + 1; s-- > 0;) {
      OcrFieldCollection window;
      for (std::size_t k = 0; k < required; ++k) {
        window.emplace(output_fields_[k], OcrField(clipped[s + k], ConfidenceInfo(), true, false));
      }
      formatter_.Get()->Postprocess(window, no_options);
      if (window.count("full_mrz") == 0) continue;
      std::vector<internal::CandidateLine> selection;
      selection.reserve(required);
      for (std::size_t k = 0; k < required; ++k) {
        selection.push_back({std::move(candidates[s + k].name), std::move(clipped[s + k])});
      }
      internal::StoreSelection(fields, std::move(selection), output_fields_);
      return;
    }
  }
  internal::StoreSelection(fields, std::move(candidates), output_fields_);
}

std::unique_ptr<Postprocessor> MrzLinesSelector::Create(const yajl::Node& settings,
                                                        const arch::FilePath& path) const {
  return std::make_unique<MrzLinesSelector>(settings, path);
}

}  // namespace qz::ocr
