#include <stdexcept>

#include "mrz/internal/cells.h"
#include "mrz/postprocessors/mrz_field_postprocessors.h"

namespace qz::ocr {

namespace {

// The default entry, then {"name_splitter", "default", c, c} with c the
// string confidence of the value.
ConfidenceInfo SplitTrail(const OcrString& value) {
  OcrString scored = value;
  const auto confidence = static_cast<float>(ComputeStringConfidence(scored));
  ConfidenceInfo trail;
  trail.entries.emplace_back("name_splitter", "default", confidence, confidence);
  return trail;
}

const char* ShouldIntegrate(const OcrString& part) {
  for (const OcrCell& cell : part.cells) {
    if (internal::LeadsWithFiller(cell)) return "false";
  }
  return "true";
}

}  // namespace

NameSplitter::NameSplitter(const yajl::Node& settings, const arch::FilePath&)
    : field_name_(settings.Child("data_field_name").AsString()) {}

void NameSplitter::Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>&) const {
  const auto found = fields.find(field_name_);
  if (found == fields.end()) throw std::invalid_argument("Missing field: " + field_name_);
  OcrField& field = found->second;
  OcrString::SortVariantsByConfidence(field.value);
  const OcrString sorted = field.value;
  const std::vector<OcrCell>& cells = sorted.cells;
  const std::size_t n = cells.size();

  std::size_t start = 0;
  while (start < n && internal::LeadsWithFiller(cells[start])) ++start;
  std::size_t end = n;
  while (end > 0 && internal::LeadsWithFiller(cells[end - 1])) --end;
  if (start > end) {
    field.confidence.entries.emplace_back(kPostprocessorClassName, "name_splitter", 0.0f, 0.0f);
    return;
  }

  OcrString primary;
  OcrString secondary;
  bool split = false;
  for (std::size_t p = start; p + 1 < end; ++p) {
    if (internal::LeadsWithFiller(cells[p]) && internal::LeadsWithFiller(cells[p + 1])) {
      primary = OcrString::Substr(sorted, start, p - start);
      secondary = OcrString::Substr(sorted, p + 2, end - (p + 2));
      split = true;
      break;
    }
  }
  if (!split) {
    if (start == 0) {
      primary = OcrString::Substr(sorted, 0, end);
    } else {
      secondary = OcrString::Substr(sorted, start, end - start);
    }
  }

  const std::map<std::string, std::string> attributes = field.attributes;
  OcrField first_name(secondary, SplitTrail(secondary), attributes, true, false);
  first_name.attributes["should_integrate"] = ShouldIntegrate(secondary);
  OcrField last_name(primary, SplitTrail(primary), attributes, true, false);
  last_name.attributes["should_integrate"] = ShouldIntegrate(primary);
  OcrField whole(sorted, SplitTrail(sorted), attributes, true, false);
  fields["mrz_first_name"] = std::move(first_name);
  fields["mrz_last_name"] = std::move(last_name);
  fields[field_name_] = std::move(whole);
}

std::unique_ptr<Postprocessor> NameSplitter::Create(const yajl::Node& settings, const arch::FilePath& path) const {
  return std::make_unique<NameSplitter>(settings, path);
}

}  // namespace qz::ocr
