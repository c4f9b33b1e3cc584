#pragma once
// "first_response": wraps one child finder and keeps, per session, the first
// answer it gives: the child runs on each frame only until its result holds a
// variant; from then on every frame returns that same result without calling
// the child, until Reset. Settings: "finder", a path or an inline finder
// (errors of its creation pass through unchanged). The index is the child's.

#include <memory>
#include <string>

#include "tplfinder/tplfinder_engine.h"

namespace qz::tplfinder {

struct FirstResponseTplfinderResources {
  std::unique_ptr<TplFinderEngineInteface> finder_;
};

class FirstResponseTplfinderEngine : public TplFinderEngineInteface {
 public:
  FirstResponseTplfinderEngine(const qz::yajl::Node& settings, const qz::arch::FilePath& base);

  std::string GetName() const override { return "first_response"; }
  std::unique_ptr<TplFinderSession> SpawnSession(const TplFinderSessionOptions& options,
                                                 const std::shared_ptr<const TemplateIndex>& index) const override;
  std::unique_ptr<TemplateIndex> CreateTemplateIndex(const TemplateConfigurations& templates) const override;
  std::unique_ptr<TplFinderEngineInteface> Create(const qz::yajl::Node& settings,
                                                  const qz::arch::FilePath& base) const override;

 private:
  std::shared_ptr<const FirstResponseTplfinderResources> resources_;
};

class FirstResponseSession : public TplFinderSession {
 public:
  FirstResponseSession(std::shared_ptr<const FirstResponseTplfinderResources> resources,
                       std::unique_ptr<TplFinderSession> session);

  // The caller's result becomes the cached one (its variants copied, its
  // frame features shared). A child's error leaves the caller's result as it
  // was.
  void ProcessStreamFrame(std::shared_ptr<qz::utils::ImageOverlaysContainer>& frame, TplFinderResult& result) override;
  // Resets the child and forgets the answer, so that the next frame calls the
  // child again on a fresh result.
  void Reset() override;

 private:
  TplFinderResult result_;
  std::shared_ptr<const FirstResponseTplfinderResources> resources_;
  std::unique_ptr<TplFinderSession> session_;
};

}  // namespace qz::tplfinder
