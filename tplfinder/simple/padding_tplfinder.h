#pragma once
// "padding": scales every found quadrangle of the result about its centre by
// a fixed factor (settings: "multiplier", a number, 1.0). Nothing else of the
// templates changes; the frame is not looked at.

#include <memory>
#include <string>

#include "tplfinder/tplfinder_engine.h"

namespace qz::tplfinder {

class PaddingTplFinderEngine : public TplFinderEngineInteface {
 public:
  PaddingTplFinderEngine(const qz::yajl::Node& settings, const qz::arch::FilePath& base);

  std::string GetName() const override { return "padding"; }
  std::unique_ptr<TplFinderSession> SpawnSession(const TplFinderSessionOptions& options,
                                                 const std::shared_ptr<const TemplateIndex>& index) const override;
  std::unique_ptr<TemplateIndex> CreateTemplateIndex(const TemplateConfigurations& templates) const override;
  std::unique_ptr<TplFinderEngineInteface> Create(const qz::yajl::Node& settings,
                                                  const qz::arch::FilePath& base) const override;

 private:
  float multiplier_ = 1.0f;
};

class PaddingTplFinderEngineSession : public TplFinderSession {
 public:
  explicit PaddingTplFinderEngineSession(float multiplier) : multiplier_(multiplier) {}
  void ProcessStreamFrame(std::shared_ptr<qz::utils::ImageOverlaysContainer>& frame, TplFinderResult& result) override;
  void Reset() override {}

 private:
  float multiplier_;
};

}  // namespace qz::tplfinder
