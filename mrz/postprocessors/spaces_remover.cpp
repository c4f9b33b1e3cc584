#include <algorithm>
#include <cmath>

#include "mrz/internal/cells.h"
#include "mrz/postprocessors/mrz_field_postprocessors.h"

namespace qz::ocr {

namespace {

// The confidences become a softmax of the scores.
void SoftmaxByScores(std::vector<OcrVariant>& variants) {
  float top = variants.front().score;
  for (const OcrVariant& variant : variants) top = std::max(top, variant.score);
  double sum = 0.0;
  for (const OcrVariant& variant : variants) sum += std::exp(static_cast<double>(variant.score) - top);
  for (OcrVariant& variant : variants) {
    variant.confidence = static_cast<float>(std::exp(static_cast<double>(variant.score) - top) / sum);
  }
}

}  // namespace

MrzSpacesRemoverPostprocessor::MrzSpacesRemoverPostprocessor(const yajl::Node&, const arch::FilePath&) {}

void MrzSpacesRemoverPostprocessor::Postprocess(OcrFieldCollection& fields,
                                                const std::map<std::string, std::string>&) const {
  for (auto& [name, field] : fields) {
    OcrString value = field.value;
    OcrString::SortVariantsByConfidence(value);
    for (OcrCell& cell : value.cells) {
      if (cell.variants.empty() || cell.variants.front().value != internal::kSpaceCode) continue;
      cell.variants.erase(cell.variants.begin());
      if (!cell.variants.empty()) SoftmaxByScores(cell.variants);
    }
    field.value = std::move(value);
  }
}

std::unique_ptr<Postprocessor> MrzSpacesRemoverPostprocessor::Create(const yajl::Node& settings,
                                                                     const arch::FilePath& path) const {
  return std::make_unique<MrzSpacesRemoverPostprocessor>(settings, path);
}

}  // namespace qz::ocr
