#include "tplfinder/composite/multi_state_engine.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "tplfinder/internal/child_finder.h"
#include "tplfinder/internal/template_dispatch.h"
#include "tplfinder/internal/typed_index.h"

namespace qz::tplfinder {

namespace {

constexpr char kSessionName[] = "MultiStateEngineSession";
constexpr char kInput[] = "input";
constexpr char kEmpty[] = "empty";
constexpr char kOutput[] = "output";

internal::TemplateFilter FilterOf(const MultiStateFinderState& state) {
  return internal::TemplateFilter{state.dispatch_, state.exclude_};
}

MultiStateTransition ReadTransition(const qz::yajl::Node& node, const std::string& state_name) {
  MultiStateTransition transition;
  transition.condition_ = node.Child("condition").AsString();
  if (transition.condition_ == "contains" && node.HasChild("templates")) {
    node.Child("templates").ToVector(transition.templates_);
  }
  if (transition.condition_ != "empty" && node.HasChild("confidence")) {
    transition.confidence_ = node.Child("confidence").AsDouble();
  }
  transition.destination_ = node.Child("destination").AsString();
  if (transition.destination_ == kOutput) {
    transition.output_ = node.HasChild("output") ? node.Child("output").AsString() : state_name;
  }
  return transition;
}

MultiStateFinderState ReadState(const qz::yajl::Node& node, const std::string& name, const qz::arch::FilePath& base) {
  const std::string where = "Unexpected element type in 'states::" + name + "::";
  MultiStateFinderState state;
  state.finder_ = internal::CreateChildFinder(node.MaybeChild("config"), base, internal::ChildErrors::kWrapped);
  if (!state.finder_) throw std::runtime_error(where + "config' node");

  const qz::yajl::Node dispatch = node.MaybeChild("dispatch");
  if (!dispatch.IsString() && !dispatch.IsArray()) throw std::runtime_error(where + "dispatch'");
  state.dispatch_ = internal::ReadNameSet(dispatch);

  if (node.HasChild("exclude")) {
    const qz::yajl::Node exclude = node.Child("exclude");
    for (std::size_t i = 0; i < exclude.Length(); ++i) state.exclude_.insert(exclude.At(i).AsString());
  }
  state.input_ = node.Child("input").AsString();

  const qz::yajl::Node transitions = node.MaybeChild("transitions");
  if (!transitions.IsArray()) throw std::runtime_error(where + "transitions' node");
  for (std::size_t i = 0; i < transitions.Length(); ++i) {
    MultiStateTransition transition = ReadTransition(transitions.At(i), name);
    if (transition.condition_ == "empty") {
      state.empty_transition_ = std::move(transition);
    } else if (transition.condition_ == "non-empty") {
      state.non_empty_transition_ = std::move(transition);
    } else {
      state.contains_transitions_.push_back(std::move(transition));
    }
  }
  return state;
}

// The transition a state takes after its run, from the top template of its
// result.
const MultiStateTransition& ChooseTransition(const MultiStateFinderState& state, const TplFinderResult& result) {
  if (result.variants.empty() || result.variants.front().empty()) return state.empty_transition_;
  const Template& top = result.variants.front().front();
  const double score = top.Score();  // NaN takes neither of the first two
  for (const MultiStateTransition& transition : state.contains_transitions_) {
    const bool named = std::find(transition.templates_.begin(), transition.templates_.end(), top.type.str) !=
                       transition.templates_.end();
    if (named && score >= transition.confidence_) return transition;
  }
  if (score >= state.non_empty_transition_.confidence_) return state.non_empty_transition_;
  return state.empty_transition_;
}

}  // namespace

MultiStateEngine::MultiStateEngine(const qz::yajl::Node& settings, const qz::arch::FilePath& base) {
  auto resources = std::make_shared<MultiStateResources>();
  const qz::yajl::Node states = settings.MaybeChild("states");
  if (!states.IsObject()) throw std::runtime_error("Node must contain a tplfinders dictionary");
  if (states.Length() == 0) throw std::runtime_error("Node must contain at least one tplfinder state");
  for (std::size_t i = 0; i < states.Length(); ++i) {
    const qz::yajl::Node node = states.At(i);
    const std::string name = node.GetName();
    if (name == kEmpty || name == kInput) {
      throw std::runtime_error("\"" + name + "\" cannot be the \"state\" key.");
    }
    resources->states_[name] = ReadState(node, name, base);
  }
  resources->entry_ = settings.Child("entry").AsString();
  if (resources->states_.count(resources->entry_) == 0) {
    throw std::runtime_error("There is no such entry key: \"" + resources->entry_ +
                             "\". Select it from the \"states\" keys.");
  }
  for (const auto& [name, state] : resources->states_) {
    if (state.input_ != kInput && state.input_ != kEmpty && resources->states_.count(state.input_) == 0) {
      throw std::runtime_error("There is no such input key: \"" + name + "::" + state.input_ +
                               "\". Select a value from the \"input\",\"empty\" or from the \"states\" keys.");
    }
  }
  for (const auto& [name, state] : resources->states_) {
    resources->read_later_.insert(state.input_);
    for (const MultiStateTransition* transition : {&state.empty_transition_, &state.non_empty_transition_}) {
      if (transition->output_ != name) resources->read_later_.insert(transition->output_);
    }
    for (const MultiStateTransition& transition : state.contains_transitions_) {
      if (transition.output_ != name) resources->read_later_.insert(transition.output_);
    }
  }
  resources_ = std::move(resources);
}

std::unique_ptr<TplFinderSession> MultiStateEngine::SpawnSession(
    const TplFinderSessionOptions& options, const std::shared_ptr<const TemplateIndex>& index) const {
  const auto typed = internal::RequireIndex<MultiStateTemplateIndex>(index, kSessionName);
  if (typed->indices_.size() != resources_->states_.size()) {
    throw std::runtime_error(std::string(kSessionName) +
                             ": number of finders does not correspond to the number of template indices");
  }
  std::map<std::string, std::unique_ptr<TplFinderSession>> sessions;
  for (const auto& [name, state] : resources_->states_) {
    TplFinderSessionOptions child_options;
    child_options.templates = internal::SelectNames(options.templates, FilterOf(state));
    child_options.options = options.options;
    sessions[name] = state.finder_->SpawnSession(child_options, typed->indices_.at(name));
  }
  return std::make_unique<MultiStateEngineSession>(options, resources_, std::move(sessions));
}

std::unique_ptr<TemplateIndex> MultiStateEngine::CreateTemplateIndex(const TemplateConfigurations& templates) const {
  auto index = std::make_unique<MultiStateTemplateIndex>();
  for (const auto& [name, state] : resources_->states_) {
    index->indices_[name] = BuildTemplateIndex(*state.finder_, internal::SelectTemplates(templates, FilterOf(state)));
  }
  return index;
}

std::unique_ptr<TplFinderEngineInteface> MultiStateEngine::Create(const qz::yajl::Node& settings,
                                                                  const qz::arch::FilePath& base) const {
  return std::make_unique<MultiStateEngine>(settings, base);
}

MultiStateEngineSession::MultiStateEngineSession(const TplFinderSessionOptions& options,
                                                 std::shared_ptr<const MultiStateResources> resources,
                                                 std::map<std::string, std::unique_ptr<TplFinderSession>> sessions)
    : sessions_(std::move(sessions)), options_(options), resources_(std::move(resources)) {
  for (const auto& [name, state] : resources_->states_) {
    runs_child_[name] = !internal::SelectNames(options_.templates, FilterOf(state)).empty();
  }
}

void MultiStateEngineSession::ProcessStreamFrame(std::shared_ptr<qz::utils::ImageOverlaysContainer>& frame,
                                                 TplFinderResult& result) {
  results_[kInput] = result;
  results_[kEmpty] = TplFinderResult();

  // States run in a loop, not by recursion, and a frame may run each state a
  // bounded number of times on average.
  const std::size_t max_runs = kMaxStateRunsPerState * resources_->states_.size();
  std::string name = resources_->entry_;
  for (std::size_t runs = 0;; ++runs) {
    if (runs == max_runs) {
      throw std::runtime_error("multi_state: more than " + std::to_string(max_runs) +
                               " state runs in one frame, the transitions form a cycle (last state \"" + name + "\")");
    }
    const MultiStateFinderState& state = resources_->states_.at(name);
    TplFinderResult working = results_[state.input_];
    if (runs_child_.at(name)) sessions_.at(name)->ProcessStreamFrame(frame, working);
    const MultiStateTransition& transition = ChooseTransition(state, working);
    TplFinderResult& stored = results_[name];
    stored = std::move(working);
    if (transition.destination_ == kOutput) {
      // A result that nothing reads again is handed over rather than copied.
      if (transition.output_ == name && resources_->read_later_.count(name) == 0) {
        result = std::move(stored);
      } else {
        result = results_[transition.output_];
      }
      return;
    }
    name = transition.destination_;
  }
}

void MultiStateEngineSession::Reset() {
  for (const auto& [name, session] : sessions_) session->Reset();
}

}  // namespace qz::tplfinder
