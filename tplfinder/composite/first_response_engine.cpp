#include "tplfinder/composite/first_response_engine.h"

#include <utility>

#include "tplfinder/internal/child_finder.h"

namespace qz::tplfinder {

FirstResponseTplfinderEngine::FirstResponseTplfinderEngine(const qz::yajl::Node& settings,
                                                           const qz::arch::FilePath& base) {
  auto resources = std::make_shared<FirstResponseTplfinderResources>();
  const qz::yajl::Node finder = settings.MaybeChild("finder");
  resources->finder_ = internal::CreateChildFinder(finder, base, internal::ChildErrors::kUnwrapped);
  // Anything but a path or an object goes to the factory, which reports it.
  if (!resources->finder_) resources->finder_ = qz::arch::CreateFromConfig<TplFinderEngineInteface>(finder, base);
  resources_ = std::move(resources);
}

std::unique_ptr<TplFinderSession> FirstResponseTplfinderEngine::SpawnSession(
    const TplFinderSessionOptions& options, const std::shared_ptr<const TemplateIndex>& index) const {
  return std::make_unique<FirstResponseSession>(resources_, resources_->finder_->SpawnSession(options, index));
}

std::unique_ptr<TemplateIndex> FirstResponseTplfinderEngine::CreateTemplateIndex(
    const TemplateConfigurations& templates) const {
  return resources_->finder_->CreateTemplateIndex(templates);
}

std::unique_ptr<TplFinderEngineInteface> FirstResponseTplfinderEngine::Create(const qz::yajl::Node& settings,
                                                                              const qz::arch::FilePath& base) const {
  return std::make_unique<FirstResponseTplfinderEngine>(settings, base);
}

FirstResponseSession::FirstResponseSession(std::shared_ptr<const FirstResponseTplfinderResources> resources,
                                           std::unique_ptr<TplFinderSession> session)
    : resources_(std::move(resources)), session_(std::move(session)) {}

void FirstResponseSession::ProcessStreamFrame(std::shared_ptr<qz::utils::ImageOverlaysContainer>& frame,
                                              TplFinderResult& result) {
  if (result_.variants.empty()) session_->ProcessStreamFrame(frame, result_);
  result = result_;
}

void FirstResponseSession::Reset() {
  session_->Reset();
  result_ = TplFinderResult();
}

}  // namespace qz::tplfinder
