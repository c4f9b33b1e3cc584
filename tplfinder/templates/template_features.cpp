#include "tplfinder/template_features.h"

#include <string>
#include <utility>
#include <vector>

namespace qz::tplfinder {

DummyTemplateFeatures::DummyTemplateFeatures(const qz::yajl::Node&, const qz::arch::FilePath&) {}

std::unique_ptr<TemplateFeatures> DummyTemplateFeatures::Create(const qz::yajl::Node&,
                                                                const qz::arch::FilePath&) const {
  return std::make_unique<DummyTemplateFeatures>();
}

CombinationTemplateFeatures::CombinationTemplateFeatures(const qz::yajl::Node& content,
                                                         const qz::arch::FilePath& base) {
  // Entries in the node's key order; the first failing entry ends the
  // construction, and the map built so far goes with the object.
  const qz::yajl::Node entries = content.Child("features_map");
  std::vector<std::string> keys;
  entries.GetKeys(keys);  // the node refuses anything but an object
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const qz::yajl::Node entry = entries.At(i);
    std::shared_ptr<TemplateFeatures> features = qz::arch::CreateFromConfig<TemplateFeatures>(entry, base);
    features_map.emplace(entry.GetName(), std::move(features));  // a repeated name keeps its first set
  }
}

std::unique_ptr<TemplateFeatures> CombinationTemplateFeatures::Create(const qz::yajl::Node& content,
                                                                      const qz::arch::FilePath& base) const {
  return std::make_unique<CombinationTemplateFeatures>(content, base);
}

}  // namespace qz::tplfinder
