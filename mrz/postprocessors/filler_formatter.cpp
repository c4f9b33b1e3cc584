#include "mrz/internal/cells.h"
#include "mrz/mrz_cyrillic.h"
#include "mrz/postprocessors/mrz_field_postprocessors.h"

namespace qz::ocr {

namespace {

// Marks the fillers that the readable form leaves out: those at both ends
// and all but the last of every inner run.
std::vector<bool> MarkFillers(const std::vector<std::uint16_t>& codes) {
  const std::size_t n = codes.size();
  std::vector<bool> marked(n, false);
  std::size_t first = 0;
  while (first < n && codes[first] == internal::kFillerCode) marked[first++] = true;
  std::size_t last = n;
  while (last > first && codes[last - 1] == internal::kFillerCode) marked[--last] = true;
  for (std::size_t i = first; i + 1 < last; ++i) {
    if (codes[i] == internal::kFillerCode && codes[i + 1] == internal::kFillerCode) marked[i] = true;
  }
  return marked;
}

OcrCell TransliteratedCell(const OcrCell& source) {
  OcrCell cell;
  cell.variants.reserve(source.variants.size());
  for (const OcrVariant& variant : source.variants) {
    cell.variants.push_back(OcrVariant{MrzCharToCyrillic(variant.value), variant.confidence, 0.0f});
  }
  cell.confidence = 1.0f;
  return cell;
}

}  // namespace

FillerFormatter::FillerFormatter(const yajl::Node& settings, const arch::FilePath&)
    : cyrillic_(settings.Child("is_mourzillic").AsBool()) {}

void FillerFormatter::Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>&) const {
  std::vector<std::string> names;
  names.reserve(fields.size());
  for (const auto& entry : fields) names.push_back(entry.first);
  for (const std::string& name : names) {
    const OcrField& source = fields.at(name);
    const std::vector<std::uint16_t> codes = internal::BestCodes(source.value);
    const std::vector<bool> marked = MarkFillers(codes);
    OcrString value;
    for (std::size_t i = 0; i < codes.size(); ++i) {
      if (marked[i]) continue;
      if (codes[i] == internal::kFillerCode) {
        value.cells.push_back(internal::MakeSpaceCell());
      } else if (cyrillic_) {
        value.cells.push_back(TransliteratedCell(source.value.cells[i]));
      } else {
        value.cells.push_back(source.value.cells[i]);
      }
    }
    OcrField formatted(std::move(value), source.confidence, source.attributes, true, false);
    fields["formatted_" + name] = std::move(formatted);
  }
}

std::unique_ptr<Postprocessor> FillerFormatter::Create(const yajl::Node& settings, const arch::FilePath& path) const {
  return std::make_unique<FillerFormatter>(settings, path);
}

}  // namespace qz::ocr
