#pragma once
// "multi_choice": alternative child finders, all run on every frame; the
// caller gets at most one variant, the first variant of the child whose first
// variant scores highest, provided that score is above 0 (the earliest child
// wins a tie). Settings: "finders" [{"config": path or inline finder,
// "dispatch": name or names ("*" alone: every template)}, ...], at least one.

#include <memory>
#include <string>
#include <vector>

#include "tplfinder/internal/child_list.h"
#include "tplfinder/tplfinder_engine.h"

namespace qz::tplfinder {

struct MultiChoiceResources {
  std::vector<internal::ChildEntry> children;
};

class MultiChoiceTemplateIndex : public internal::ChildIndices {};

class MultiChoiceEngine : public TplFinderEngineInteface {
 public:
  MultiChoiceEngine(const qz::yajl::Node& settings, const qz::arch::FilePath& base);

  std::string GetName() const override { return "multi_choice"; }
  // The index must be this engine's own, else std::runtime_error
  // "MultiChoiceEngineSession: template index is missing or of another
  // engine".
  std::unique_ptr<TplFinderSession> SpawnSession(const TplFinderSessionOptions& options,
                                                 const std::shared_ptr<const TemplateIndex>& index) const override;
  std::unique_ptr<TemplateIndex> CreateTemplateIndex(const TemplateConfigurations& templates) const override;
  std::unique_ptr<TplFinderEngineInteface> Create(const qz::yajl::Node& settings,
                                                  const qz::arch::FilePath& base) const override;

 private:
  std::shared_ptr<const MultiChoiceResources> resources_;
};

class MultiChoiceEngineSession : public TplFinderSession {
 public:
  MultiChoiceEngineSession(std::shared_ptr<const MultiChoiceResources> resources,
                           std::vector<std::unique_ptr<TplFinderSession>> sessions);

  // A result that holds variants: std::invalid_argument "Result vector is not
  // empty". A child's error ends the frame with the result unchanged.
  void ProcessStreamFrame(std::shared_ptr<qz::utils::ImageOverlaysContainer>& frame, TplFinderResult& result) override;
  void Reset() override;

 private:
  std::shared_ptr<const MultiChoiceResources> resources_;
  std::vector<std::unique_ptr<TplFinderSession>> sessions;
};

}  // namespace qz::tplfinder
