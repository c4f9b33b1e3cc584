#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "mrz/internal/cells.h"
#include "mrz/postprocessors/mrz_field_postprocessors.h"

namespace qz::ocr {

namespace {

struct Segment {
  std::int64_t start;
  std::int64_t end;
};

std::vector<Segment> FindSegments(const OcrString& value) {
  std::vector<Segment> segments;
  const auto n = static_cast<std::int64_t>(value.cells.size());
  std::int64_t i = 0;
  while (i < n) {
    if (internal::LeadsWithFiller(value.cells[i])) {
      ++i;
      continue;
    }
    const std::int64_t start = i;
    while (i < n && !internal::LeadsWithFiller(value.cells[i])) ++i;
    segments.push_back({start, i});
    ++i;
  }
  return segments;
}

// Moves the cell's '<' variant to the front by rotating the codes only, so
// that the confidences stay in descending order. False when it has none.
bool PromoteFiller(OcrCell& cell) {
  std::size_t u = 0;
  while (u < cell.variants.size() && cell.variants[u].value != internal::kFillerCode) ++u;
  if (u == cell.variants.size()) return false;
  for (std::size_t k = u; k > 0; --k) cell.variants[k].value = cell.variants[k - 1].value;
  cell.variants[0].value = internal::kFillerCode;
  return true;
}

// Short segments between longer filler gaps become fillers. False when a
// cell to promote has no '<' variant (the cells before it stay promoted).
bool CleanSegments(OcrString& value) {
  const std::vector<Segment> segments = FindSegments(value);
  if (segments.empty()) return true;
  const auto n = static_cast<std::int64_t>(value.cells.size());
  std::int64_t gap_before = segments.front().start;
  for (std::size_t idx = 0; idx < segments.size(); ++idx) {
    const Segment& segment = segments[idx];
    const std::int64_t next_start = idx + 1 < segments.size() ? segments[idx + 1].start : n;
    const std::int64_t gap_after = next_start - segment.end;
    if (segment.end - segment.start < std::min(gap_before, gap_after)) {
      for (std::int64_t i = segment.start; i < segment.end; ++i) {
        if (!PromoteFiller(value.cells[static_cast<std::size_t>(i)])) return false;
      }
      gap_before = next_start - (idx > 0 ? segments[idx - 1].end : 0);
    } else {
      gap_before = gap_after;
    }
  }
  return true;
}

// A copy of the cell with every '<' variant read as a space of the same
// confidence: the one cell that stands for an inner run of fillers.
OcrCell SpaceCellFrom(const OcrCell& source) {
  OcrCell cell;
  cell.variants = source.variants;
  for (OcrVariant& variant : cell.variants) {
    if (variant.value == internal::kFillerCode) variant = OcrVariant{internal::kSpaceCode, variant.confidence, 0.0f};
  }
  cell.confidence = 1.0f;
  return cell;
}

}  // namespace

ProprietorPostprocessor::ProprietorPostprocessor(const yajl::Node& settings, const arch::FilePath&)
    : field_name_(settings.Child("data_field_name").AsString()) {}

void ProprietorPostprocessor::Postprocess(OcrFieldCollection& fields,
                                          const std::map<std::string, std::string>&) const {
  const auto found = fields.find(field_name_);
  if (found == fields.end()) throw std::invalid_argument("Missing field: " + field_name_);
  OcrField& field = found->second;
  OcrString::SortVariantsByConfidence(field.value);
  if (!CleanSegments(field.value)) {
    field.confidence.entries.emplace_back(kPostprocessorClassName, "mrz_proprietor", 0.0f, 0.0f);
    return;
  }

  const std::vector<std::uint16_t> codes = internal::BestCodes(field.value);
  std::size_t first = 0;
  while (first < codes.size() && codes[first] == internal::kFillerCode) ++first;
  std::size_t last = codes.size();
  while (last > first && codes[last - 1] == internal::kFillerCode) --last;
  OcrString value;
  bool after_filler = false;
  for (std::size_t i = first; i < last; ++i) {
    if (codes[i] != internal::kFillerCode) {
      value.cells.push_back(field.value.cells[i]);
      after_filler = false;
    } else if (!after_filler) {
      value.cells.push_back(SpaceCellFrom(field.value.cells[i]));
      after_filler = true;
    }
  }
  fields["formatted_mrz_proprietor"] = OcrField(std::move(value), field.confidence, true, false);
}

std::unique_ptr<Postprocessor> ProprietorPostprocessor::Create(const yajl::Node& settings,
                                                               const arch::FilePath& path) const {
  return std::make_unique<ProprietorPostprocessor>(settings, path);
}

}  // namespace qz::ocr
