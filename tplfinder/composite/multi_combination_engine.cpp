#include "tplfinder/composite/multi_combination_engine.h"

#include <stdexcept>
#include <utility>

#include "tplfinder/variant_helpers.h"

namespace qz::tplfinder {

namespace {

constexpr char kSessionName[] = "MultiCombinationEngineSession";

}  // namespace

MultiCombinationEngine::MultiCombinationEngine(const qz::yajl::Node& settings, const qz::arch::FilePath& base) {
  auto resources = std::make_shared<MultiCombinationResources>();
  // The "finders" node is checked before "isolate_calls" is read, and its
  // elements after.
  const qz::yajl::Node finders = settings.MaybeChild("finders");
  if (!finders.IsArray()) throw std::runtime_error("Node must contain an array of tplfinders");
  if (finders.Length() == 0) throw std::runtime_error("Node must contain at least one tplfinder");
  if (settings.HasChild("isolate_calls")) resources->isolate_calls_ = settings.Child("isolate_calls").AsBool();
  resources->children = internal::ReadChildList(settings, base, {});
  resources_ = std::move(resources);
}

std::unique_ptr<TplFinderSession> MultiCombinationEngine::SpawnSession(
    const TplFinderSessionOptions& options, const std::shared_ptr<const TemplateIndex>& index) const {
  return std::make_unique<MultiCombinationSession>(
      resources_, internal::SpawnChildSessionsOver<MultiCombinationTemplateIndex>(resources_->children, index, options,
                                                                                  kSessionName));
}

std::unique_ptr<TemplateIndex> MultiCombinationEngine::CreateTemplateIndex(
    const TemplateConfigurations& templates) const {
  return internal::CreateChildIndex<MultiCombinationTemplateIndex>(resources_->children, templates);
}

std::unique_ptr<TplFinderEngineInteface> MultiCombinationEngine::Create(const qz::yajl::Node& settings,
                                                                        const qz::arch::FilePath& base) const {
  return std::make_unique<MultiCombinationEngine>(settings, base);
}

MultiCombinationSession::MultiCombinationSession(std::shared_ptr<const MultiCombinationResources> resources,
                                                 std::vector<std::unique_ptr<TplFinderSession>> sessions_)
    : resources_(std::move(resources)), sessions(std::move(sessions_)) {}

void MultiCombinationSession::ProcessStreamFrame(std::shared_ptr<qz::utils::ImageOverlaysContainer>& frame,
                                                 TplFinderResult& result) {
  std::vector<TplFinderResult> work(sessions.size());
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    work[i] = (i == 0 || resources_->isolate_calls_) ? result : work[i - 1];
    sessions[i]->ProcessStreamFrame(frame, work[i]);
  }

  bool any = false;
  for (const TplFinderResult& child : work) any = any || !child.variants.empty();
  if (any) {
    if (result.variants.empty()) result.variants.emplace_back();
    TplFinderResultVariant& target = result.variants.front();
    for (const TplFinderResult& child : work) {
      if (child.variants.empty()) continue;
      const TplFinderResultVariant& first = child.variants.front();
      target.insert(target.end(), first.begin(), first.end());
    }
  }
  SortVariantsByScore(result);
}

void MultiCombinationSession::Reset() {
  for (const auto& session : sessions) session->Reset();
}

}  // namespace qz::tplfinder
