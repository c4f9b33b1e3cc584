#include "tplfinder/composite/multi_choice_engine.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include "tplfinder/variant_helpers.h"

namespace qz::tplfinder {

namespace {

constexpr char kSessionName[] = "MultiChoiceEngineSession";

}  // namespace

MultiChoiceEngine::MultiChoiceEngine(const qz::yajl::Node& settings, const qz::arch::FilePath& base) {
  auto resources = std::make_shared<MultiChoiceResources>();
  resources->children = internal::ReadChildList(settings, base, {});
  resources_ = std::move(resources);
}

std::unique_ptr<TplFinderSession> MultiChoiceEngine::SpawnSession(
    const TplFinderSessionOptions& options, const std::shared_ptr<const TemplateIndex>& index) const {
  return std::make_unique<MultiChoiceEngineSession>(
      resources_,
      internal::SpawnChildSessionsOver<MultiChoiceTemplateIndex>(resources_->children, index, options, kSessionName));
}

std::unique_ptr<TemplateIndex> MultiChoiceEngine::CreateTemplateIndex(const TemplateConfigurations& templates) const {
  return internal::CreateChildIndex<MultiChoiceTemplateIndex>(resources_->children, templates);
}

std::unique_ptr<TplFinderEngineInteface> MultiChoiceEngine::Create(const qz::yajl::Node& settings,
                                                                   const qz::arch::FilePath& base) const {
  return std::make_unique<MultiChoiceEngine>(settings, base);
}

MultiChoiceEngineSession::MultiChoiceEngineSession(std::shared_ptr<const MultiChoiceResources> resources,
                                                   std::vector<std::unique_ptr<TplFinderSession>> sessions_)
    : resources_(std::move(resources)), sessions(std::move(sessions_)) {}

void MultiChoiceEngineSession::ProcessStreamFrame(std::shared_ptr<qz::utils::ImageOverlaysContainer>& frame,
                                                  TplFinderResult& result) {
  if (!result.variants.empty()) throw std::invalid_argument("Result vector is not empty");
  // One scratch result for all children of the frame: a child finds in it
  // what the children before it left.
  // Only the chosen child's first variant is ever returned, so only it is
  // kept.
  TplFinderResult scratch;
  std::optional<TplFinderResultVariant> chosen;
  double best_score = 0.0;
  for (const auto& session : sessions) {
    session->ProcessStreamFrame(frame, scratch);
    if (scratch.variants.empty()) continue;
    const double score = BestVariantScore(scratch.variants.front());
    if (score > best_score) {
      chosen = scratch.variants.front();
      best_score = score;
    }
  }
  if (chosen) result.variants.push_back(std::move(*chosen));
}

void MultiChoiceEngineSession::Reset() {
  for (const auto& session : sessions) session->Reset();
}

}  // namespace qz::tplfinder
