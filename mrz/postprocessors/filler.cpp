#include <stdexcept>

#include "mrz/internal/cells.h"
#include "mrz/postprocessors/mrz_field_postprocessors.h"

namespace qz::ocr {

FillerPostprocessor::FillerPostprocessor(const yajl::Node& settings, const arch::FilePath&) {
  const yajl::Node list = settings.Child("fields_list");
  std::vector<std::string> names;
  list.GetKeys(names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const int length = list.At(i).AsInt();
    if (!lengths_.emplace(names[i], length).second) {
      throw std::runtime_error("Field: " + names[i] + " is already exists");
    }
  }
}

void FillerPostprocessor::Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>&) const {
  for (const auto& [name, length] : lengths_) {
    const auto found = fields.find(name);
    if (found == fields.end()) throw std::invalid_argument("Missing field: " + name);
    OcrField& field = found->second;
    if (length < 0 || field.value.cells.size() != static_cast<std::uint64_t>(length)) {
      field.confidence.entries.emplace_back(kPostprocessorClassName, "mrz_filler", 0.0f, 0.0f);
      return;
    }
    for (OcrCell& cell : field.value.cells) cell = MakeMrzFillerCell();
    // An empty trail is no evidence: the entry then carries 0.
    field.confidence.entries.emplace_back(kPostprocessorClassName, "mrz_filler", 1.0f,
                                          field.confidence.GetCumulativeConfidence());
  }
}

std::unique_ptr<Postprocessor> FillerPostprocessor::Create(const yajl::Node& settings,
                                                           const arch::FilePath& path) const {
  return std::make_unique<FillerPostprocessor>(settings, path);
}

}  // namespace qz::ocr
