#include "ocr/postprocessors/clone_postprocessor.h"

#include "ocr/internal/settings.h"

namespace qz::ocr {

ClonePostprocessor::ClonePostprocessor(const yajl::Node& settings, const arch::FilePath&) {
  if (settings.HasChild("cloning_map")) cloning_map_ = internal::ReadStringMembers(settings.Child("cloning_map"));
}

void ClonePostprocessor::Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>&) const {
  for (const auto& [source, target] : cloning_map_) {
    const auto found = fields.find(source);
    if (found == fields.end()) continue;
    found->second.confidence.Append(kPostprocessorClassName, "clone", 1.0);
    // Inserting the target leaves the source's entry where it is.
    if (target != source) fields[target] = found->second;
  }
}

std::unique_ptr<Postprocessor> ClonePostprocessor::Create(const yajl::Node& settings,
                                                          const arch::FilePath& path) const {
  return std::make_unique<ClonePostprocessor>(settings, path);
}

}  // namespace qz::ocr
