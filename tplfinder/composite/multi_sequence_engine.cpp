#include "tplfinder/composite/multi_sequence_engine.h"

#include <stdexcept>
#include <utility>

#include "tplfinder/variant_helpers.h"

namespace qz::tplfinder {

namespace {

constexpr char kSessionName[] = "MultiSequenceEngineSession";

}  // namespace

MultiSequenceEngine::MultiSequenceEngine(const qz::yajl::Node& settings, const qz::arch::FilePath& base) {
  internal::ChildListRules rules;
  rules.refuse_single = true;
  rules.read_exclude_and_forensics = true;
  auto resources = std::make_shared<MultiSequenceResources>();
  resources->children = internal::ReadChildList(settings, base, rules);
  resources_ = std::move(resources);
}

std::unique_ptr<TplFinderSession> MultiSequenceEngine::SpawnSession(
    const TplFinderSessionOptions& options, const std::shared_ptr<const TemplateIndex>& index) const {
  auto sessions =
      internal::SpawnChildSessionsOver<MultiSequenceTemplateIndex>(resources_->children, index, options, kSessionName);
  const auto forensics = options.options.find("enableForensics");
  const bool enable_forensics = forensics != options.options.end() && forensics->second == "true";
  return std::make_unique<MultiSequenceSession>(resources_, std::move(sessions), enable_forensics);
}

std::unique_ptr<TemplateIndex> MultiSequenceEngine::CreateTemplateIndex(const TemplateConfigurations& templates) const {
  return internal::CreateChildIndex<MultiSequenceTemplateIndex>(resources_->children, templates);
}

std::unique_ptr<TplFinderEngineInteface> MultiSequenceEngine::Create(const qz::yajl::Node& settings,
                                                                     const qz::arch::FilePath& base) const {
  return std::make_unique<MultiSequenceEngine>(settings, base);
}

MultiSequenceSession::MultiSequenceSession(std::shared_ptr<const MultiSequenceResources> resources,
                                           std::vector<std::unique_ptr<TplFinderSession>> sessions_,
                                           bool enable_forensics)
    : resources_(std::move(resources)), sessions(std::move(sessions_)), enable_forensics_(enable_forensics) {}

void MultiSequenceSession::ProcessStreamFrame(std::shared_ptr<qz::utils::ImageOverlaysContainer>& frame,
                                              TplFinderResult& result) {
  if (!result.variants.empty()) throw std::invalid_argument("Result vector is not empty");
  if (resources_->children.size() != sessions.size()) {
    throw std::length_error("The size of (sessions) and (resources_->forensics_only_) vectors is not equal");
  }
  // The children work on a result that shares the caller's frame features;
  // the caller's result takes it over only when every child has returned.
  TplFinderResult work = result;
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    if (!resources_->children[i].forensics_only || enable_forensics_) sessions[i]->ProcessStreamFrame(frame, work);
  }
  SortVariantsByScore(work);
  result = std::move(work);
}

void MultiSequenceSession::Reset() {
  for (const auto& session : sessions) session->Reset();
}

}  // namespace qz::tplfinder
