#pragma once
// "dispatcher": one child finder per value of a session option. A session
// runs the child of the option's value (or of "default_key" when the session
// has no such option), chosen once when it is spawned; frames and resets go
// straight to that child. Settings: "option_name", "default_key" (strings),
// "finders" {<option value>: {"config", "dispatch"}, ...} (at least one).

#include <map>
#include <memory>
#include <set>
#include <string>

#include "tplfinder/tplfinder_engine.h"

namespace qz::tplfinder {

struct DispatcherTplfinderResources {
  std::map<std::string, std::unique_ptr<TplFinderEngineInteface>> finders_;
  std::map<std::string, std::set<std::string>> dispatch_;
  std::string option_name_;
  std::string default_key_;
};

class DispatcherTemplateIndex : public TemplateIndex {
 public:
  std::map<std::string, std::shared_ptr<const TemplateIndex>> indices_;
};

class DispatcherTplfinderEngine : public TplFinderEngineInteface {
 public:
  DispatcherTplfinderEngine(const qz::yajl::Node& settings, const qz::arch::FilePath& base);

  std::string GetName() const override { return "dispatcher"; }
  // std::runtime_error "No tplfinder in resources by key: <value>" or "No
  // tplfinder finder in index by key: <value>"; an index not built by this
  // engine: "DispatcherSession: template index is missing or of another
  // engine".
  std::unique_ptr<TplFinderSession> SpawnSession(const TplFinderSessionOptions& options,
                                                 const std::shared_ptr<const TemplateIndex>& index) const override;
  std::unique_ptr<TemplateIndex> CreateTemplateIndex(const TemplateConfigurations& templates) const override;
  std::unique_ptr<TplFinderEngineInteface> Create(const qz::yajl::Node& settings,
                                                  const qz::arch::FilePath& base) const override;

 private:
  std::shared_ptr<const DispatcherTplfinderResources> resources_;
};

class DispatcherSession : public TplFinderSession {
 public:
  DispatcherSession(std::shared_ptr<const DispatcherTplfinderResources> resources,
                    std::unique_ptr<TplFinderSession> session);
  void ProcessStreamFrame(std::shared_ptr<qz::utils::ImageOverlaysContainer>& frame, TplFinderResult& result) override;
  void Reset() override;

 private:
  std::shared_ptr<const DispatcherTplfinderResources> resources_;
  std::unique_ptr<TplFinderSession> session_;
};

}  // namespace qz::tplfinder
