#pragma once
// "multi_state": a state machine over child finders. Every state owns one
// child, starts from a named stored result ("input": the caller's result of
// the frame, "empty": a fresh one, or a state's last result), runs its child
// when the child has an enabled template to look for, stores what came out
// under its own name, and then looks at the top template of that result
// (the first of the first variant) to choose a transition: to another state,
// or to "output", which hands a stored result back to the caller.
//
// Settings: "states" {<name>: {"config": path or inline finder, "dispatch":
// name or names, "exclude": [names], "input": name, "transitions":
// [{"condition": "contains" | "non-empty" | "empty", "templates": [names],
// "confidence": number, "destination": state or "output", "output":
// name}]}}, "entry": the state run first.
//
// A frame runs at most kMaxStateRunsPerState states per state of the
// machine: transitions that keep returning to their states end the frame
// with an error instead of running for ever.

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tplfinder/tplfinder_engine.h"

namespace qz::tplfinder {

struct MultiStateTransition {
  std::vector<std::string> templates_;
  std::string condition_;
  std::string destination_;
  double confidence_ = 0.0;
  std::string output_;
};

struct MultiStateFinderState {
  std::unique_ptr<TplFinderEngineInteface> finder_;
  std::set<std::string> dispatch_;
  std::set<std::string> exclude_;
  std::string input_;
  MultiStateTransition empty_transition_;
  MultiStateTransition non_empty_transition_;
  std::vector<MultiStateTransition> contains_transitions_;
};

struct MultiStateResources {
  std::map<std::string, MultiStateFinderState> states_;
  std::string entry_;
  // The states whose stored result may be read after the frame that stored
  // it: those named by a state's input or by another state's output. The
  // result of any other state is only ever handed back right after it ran.
  std::set<std::string> read_later_;
};

class MultiStateTemplateIndex : public TemplateIndex {
 public:
  std::map<std::string, std::shared_ptr<const TemplateIndex>> indices_;
};

class MultiStateEngine : public TplFinderEngineInteface {
 public:
  MultiStateEngine(const qz::yajl::Node& settings, const qz::arch::FilePath& base);

  std::string GetName() const override { return "multi_state"; }
  // The index must be this engine's own, else std::runtime_error
  // "MultiStateEngineSession: template index is missing or of another
  // engine".
  std::unique_ptr<TplFinderSession> SpawnSession(const TplFinderSessionOptions& options,
                                                 const std::shared_ptr<const TemplateIndex>& index) const override;
  std::unique_ptr<TemplateIndex> CreateTemplateIndex(const TemplateConfigurations& templates) const override;
  std::unique_ptr<TplFinderEngineInteface> Create(const qz::yajl::Node& settings,
                                                  const qz::arch::FilePath& base) const override;

 private:
  std::shared_ptr<const MultiStateResources> resources_;
};

class MultiStateEngineSession : public TplFinderSession {
 public:
  static constexpr std::size_t kMaxStateRunsPerState = 16;

  MultiStateEngineSession(const TplFinderSessionOptions& options, std::shared_ptr<const MultiStateResources> resources,
                          std::map<std::string, std::unique_ptr<TplFinderSession>> sessions);

  // The caller's result is written only when a transition to "output" is
  // taken: an error before (a child's, "map::at" for a destination that
  // names no state, the bound on state runs) leaves it unchanged.
  void ProcessStreamFrame(std::shared_ptr<qz::utils::ImageOverlaysContainer>& frame, TplFinderResult& result) override;
  // Resets the children; stored results are kept.
  void Reset() override;

 private:
  std::map<std::string, TplFinderResult> results_;
  std::map<std::string, std::unique_ptr<TplFinderSession>> sessions_;
  TplFinderSessionOptions options_;
  std::shared_ptr<const MultiStateResources> resources_;
  // Whether a state's child has any enabled template to look for.
  std::map<std::string, bool> runs_child_;
};

}  // namespace qz::tplfinder
