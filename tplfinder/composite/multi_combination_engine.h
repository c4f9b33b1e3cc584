#pragma once
// "multi_combination": every child runs on each frame, in list order, and the
// templates of each child's first variant are appended to the caller's first
// variant; the variants are then ordered by score. With "isolate_calls" each
// child starts from a copy of the caller's result; without it, the first
// child does and every later one from a copy of the previous child's result.
// Settings: "finders" [{"config", "dispatch"}, ...] (at least one),
// "isolate_calls" bool (false).

#include <memory>
#include <string>
#include <vector>

#include "tplfinder/internal/child_list.h"
#include "tplfinder/tplfinder_engine.h"

namespace qz::tplfinder {

struct MultiCombinationResources {
  std::vector<internal::ChildEntry> children;
  bool isolate_calls_ = false;
};

class MultiCombinationTemplateIndex : public internal::ChildIndices {};

class MultiCombinationEngine : public TplFinderEngineInteface {
 public:
  MultiCombinationEngine(const qz::yajl::Node& settings, const qz::arch::FilePath& base);

  std::string GetName() const override { return "multi_combination"; }
  // The index must be this engine's own, else std::runtime_error
  // "MultiCombinationEngineSession: template index is missing or of another
  // engine".
  std::unique_ptr<TplFinderSession> SpawnSession(const TplFinderSessionOptions& options,
                                                 const std::shared_ptr<const TemplateIndex>& index) const override;
  std::unique_ptr<TemplateIndex> CreateTemplateIndex(const TemplateConfigurations& templates) const override;
  std::unique_ptr<TplFinderEngineInteface> Create(const qz::yajl::Node& settings,
                                                  const qz::arch::FilePath& base) const override;

 private:
  std::shared_ptr<const MultiCombinationResources> resources_;
};

class MultiCombinationSession : public TplFinderSession {
 public:
  MultiCombinationSession(std::shared_ptr<const MultiCombinationResources> resources,
                          std::vector<std::unique_ptr<TplFinderSession>> sessions);

  // Children work on copies, so a child's error leaves the caller's result
  // as it was.
  void ProcessStreamFrame(std::shared_ptr<qz::utils::ImageOverlaysContainer>& frame, TplFinderResult& result) override;
  void Reset() override;

 private:
  std::shared_ptr<const MultiCombinationResources> resources_;
  std::vector<std::unique_ptr<TplFinderSession>> sessions;
};

}  // namespace qz::tplfinder
