#pragma once
// "cloning": a variant that found exactly one template gets copies of it
// under other names, after it or in its place. Settings: "cloned_tpl_names"
// (array of strings, the clones' names in order), "remove_original" (bool:
// true replaces the found template by its clones). The frame is not looked
// at.

#include <memory>
#include <string>
#include <vector>

#include "tplfinder/tplfinder_engine.h"

namespace qz::tplfinder {

class CloningTplFinderEngine : public TplFinderEngineInteface {
 public:
  CloningTplFinderEngine(const qz::yajl::Node& settings, const qz::arch::FilePath& base);

  std::string GetName() const override { return "cloning"; }
  std::unique_ptr<TplFinderSession> SpawnSession(const TplFinderSessionOptions& options,
                                                 const std::shared_ptr<const TemplateIndex>& index) const override;
  std::unique_ptr<TemplateIndex> CreateTemplateIndex(const TemplateConfigurations& templates) const override;
  std::unique_ptr<TplFinderEngineInteface> Create(const qz::yajl::Node& settings,
                                                  const qz::arch::FilePath& base) const override;

 private:
  std::vector<std::string> cloned_tpl_names_;
  bool remove_original_ = false;
};

class CloningTplFinderEngineSession : public TplFinderSession {
 public:
  CloningTplFinderEngineSession(std::vector<std::string> cloned_tpl_names, bool remove_original)
      : cloned_tpl_names_(std::move(cloned_tpl_names)), remove_original_(remove_original) {}
  void ProcessStreamFrame(std::shared_ptr<qz::utils::ImageOverlaysContainer>& frame, TplFinderResult& result) override;
  void Reset() override {}

 private:
  std::vector<std::string> cloned_tpl_names_;
  bool remove_original_;
};

}  // namespace qz::tplfinder
