#include "tplfinder/simple/cloning_tplfinder.h"

namespace qz::tplfinder {

CloningTplFinderEngine::CloningTplFinderEngine(const qz::yajl::Node& settings, const qz::arch::FilePath&) {
  const qz::yajl::Node names = settings.MaybeChild("cloned_tpl_names");
  if (!names.IsArray()) names.ThrowError("non-array nodes cannot fill vectors");
  for (std::size_t i = 0; i < names.Length(); ++i) cloned_tpl_names_.push_back(names.At(i).AsString());
  remove_original_ = settings.MaybeChild("remove_original").AsBool();
}

std::unique_ptr<TplFinderSession> CloningTplFinderEngine::SpawnSession(
    const TplFinderSessionOptions&, const std::shared_ptr<const TemplateIndex>&) const {
  return std::make_unique<CloningTplFinderEngineSession>(cloned_tpl_names_, remove_original_);
}

std::unique_ptr<TemplateIndex> CloningTplFinderEngine::CreateTemplateIndex(const TemplateConfigurations&) const {
  return nullptr;
}

std::unique_ptr<TplFinderEngineInteface> CloningTplFinderEngine::Create(const qz::yajl::Node& settings,
                                                                        const qz::arch::FilePath& base) const {
  return std::make_unique<CloningTplFinderEngine>(settings, base);
}

void CloningTplFinderEngineSession::ProcessStreamFrame(std::shared_ptr<qz::utils::ImageOverlaysContainer>&,
                                                       TplFinderResult& result) {
  for (TplFinderResultVariant& variant : result.variants) {
    if (variant.size() != 1) continue;
    Template found = variant.front();
    if (remove_original_) variant.clear();
    for (const std::string& name : cloned_tpl_names_) {
      found.type.str = name;
      variant.push_back(found);
    }
  }
}

}  // namespace qz::tplfinder
