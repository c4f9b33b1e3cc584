#pragma once
// "multi_sequence": two or more child finders run one after another on the
// same result, each seeing what the children before it left there (variants
// and frame features); the variants are then ordered by score. Each child
// gets the templates its dispatch names and its exclusion does not; a
// forensics-only child runs only in sessions whose option "enableForensics"
// is exactly "true". Settings: "finders" [{"config", "dispatch", "exclude":
// [names], "forensics_only": bool}, ...], at least two.

#include <memory>
#include <string>
#include <vector>

#include "tplfinder/internal/child_list.h"
#include "tplfinder/tplfinder_engine.h"

namespace qz::tplfinder {

struct MultiSequenceResources {
  std::vector<internal::ChildEntry> children;
};

class MultiSequenceTemplateIndex : public internal::ChildIndices {};

class MultiSequenceEngine : public TplFinderEngineInteface {
 public:
  MultiSequenceEngine(const qz::yajl::Node& settings, const qz::arch::FilePath& base);

  std::string GetName() const override { return "multi_sequence"; }
  // The index must be this engine's own, else std::runtime_error
  // "MultiSequenceEngineSession: template index is missing or of another
  // engine".
  std::unique_ptr<TplFinderSession> SpawnSession(const TplFinderSessionOptions& options,
                                                 const std::shared_ptr<const TemplateIndex>& index) const override;
  std::unique_ptr<TemplateIndex> CreateTemplateIndex(const TemplateConfigurations& templates) const override;
  std::unique_ptr<TplFinderEngineInteface> Create(const qz::yajl::Node& settings,
                                                  const qz::arch::FilePath& base) const override;

 private:
  std::shared_ptr<const MultiSequenceResources> resources_;
};

class MultiSequenceSession : public TplFinderSession {
 public:
  MultiSequenceSession(std::shared_ptr<const MultiSequenceResources> resources,
                       std::vector<std::unique_ptr<TplFinderSession>> sessions, bool enable_forensics);

  // A result that holds variants: std::invalid_argument "Result vector is not
  // empty". A child's error ends the frame and leaves the result's variants
  // as they were (the shared frame features keep what children wrote).
  void ProcessStreamFrame(std::shared_ptr<qz::utils::ImageOverlaysContainer>& frame, TplFinderResult& result) override;
  void Reset() override;

 private:
  std::shared_ptr<const MultiSequenceResources> resources_;
  std::vector<std::unique_ptr<TplFinderSession>> sessions;
  bool enable_forensics_ = false;
};

}  // namespace qz::tplfinder
