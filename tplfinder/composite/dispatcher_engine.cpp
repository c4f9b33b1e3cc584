#include "tplfinder/composite/dispatcher_engine.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "tplfinder/internal/child_finder.h"
#include "tplfinder/internal/template_dispatch.h"
#include "tplfinder/internal/typed_index.h"

namespace qz::tplfinder {

DispatcherTplfinderEngine::DispatcherTplfinderEngine(const qz::yajl::Node& settings, const qz::arch::FilePath& base) {
  auto resources = std::make_shared<DispatcherTplfinderResources>();
  resources->option_name_ = settings.Child("option_name").AsString();
  resources->default_key_ = settings.Child("default_key").AsString();
  const qz::yajl::Node finders = settings.MaybeChild("finders");
  if (!finders.IsObject()) throw std::runtime_error("Node 'finders' must contain an map of option_value -> tplfinders");
  if (finders.Length() == 0) throw std::runtime_error("Node 'finders' must contain at least one tplfinder");
  for (std::size_t i = 0; i < finders.Length(); ++i) {
    const qz::yajl::Node entry = finders.At(i);
    const std::string value = entry.GetName();
    auto finder = internal::CreateChildFinder(entry.MaybeChild("config"), base, internal::ChildErrors::kWrapped);
    if (!finder) throw std::runtime_error("Unexpected element type in 'finders' node");
    resources->finders_[value] = std::move(finder);
    resources->dispatch_[value] = internal::ReadNameSet(entry.Child("dispatch"));
  }
  resources_ = std::move(resources);
}

std::unique_ptr<TplFinderSession> DispatcherTplfinderEngine::SpawnSession(
    const TplFinderSessionOptions& options, const std::shared_ptr<const TemplateIndex>& index) const {
  const auto typed = internal::RequireIndex<DispatcherTemplateIndex>(index, "DispatcherSession");
  const auto option = options.options.find(resources_->option_name_);
  const std::string value = option != options.options.end() ? option->second : resources_->default_key_;
  const auto finder = resources_->finders_.find(value);
  if (finder == resources_->finders_.end()) throw std::runtime_error("No tplfinder in resources by key: " + value);
  const auto child_index = typed->indices_.find(value);
  if (child_index == typed->indices_.end()) throw std::runtime_error("No tplfinder finder in index by key: " + value);
  return std::make_unique<DispatcherSession>(resources_, finder->second->SpawnSession(options, child_index->second));
}

std::unique_ptr<TemplateIndex> DispatcherTplfinderEngine::CreateTemplateIndex(
    const TemplateConfigurations& templates) const {
  auto index = std::make_unique<DispatcherTemplateIndex>();
  for (const auto& [value, finder] : resources_->finders_) {
    internal::TemplateFilter filter;
    filter.dispatch = resources_->dispatch_.at(value);
    index->indices_[value] = BuildTemplateIndex(*finder, internal::SelectTemplates(templates, filter));
  }
  return index;
}

std::unique_ptr<TplFinderEngineInteface> DispatcherTplfinderEngine::Create(const qz::yajl::Node& settings,
                                                                           const qz::arch::FilePath& base) const {
  return std::make_unique<DispatcherTplfinderEngine>(settings, base);
}

DispatcherSession::DispatcherSession(std::shared_ptr<const DispatcherTplfinderResources> resources,
                                     std::unique_ptr<TplFinderSession> session)
    : resources_(std::move(resources)), session_(std::move(session)) {}

void DispatcherSession::ProcessStreamFrame(std::shared_ptr<qz::utils::ImageOverlaysContainer>& frame,
                                           TplFinderResult& result) {
  session_->ProcessStreamFrame(frame, result);
}

void DispatcherSession::Reset() { session_->Reset(); }

}  // namespace qz::tplfinder
