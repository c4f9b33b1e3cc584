#pragma once
// Stand-ins for the recognizer session's tests and benchmarks, in place of
// the components other modules provide: a template finder registered as
// "recognizer_test_finder" whose sessions answer what the caller scripts,
// and postprocessing sessions (through a spawner handed to the engine) that
// copy each template's physical field values into its recognised fields and
// integrate a document by counting its frames and keeping the latest text
// of every field.

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "recognizer/session/postprocessing_steps.h"
#include "tplfinder/tplfinder_result.h"

namespace tolvex_internal::testing {

// What every finder session puts into the frame's result; by default
// nothing. Called on the processing thread of the session.
using FinderAnswer = std::function<void(qz::tplfinder::TplFinderResult&)>;
void SetFinderAnswer(FinderAnswer answer);

// Registers the finder (once) after the engine's own components.
void RegisterStandIns();

struct PostprocessingObserver {
  // Every template postprocessing call, with the template's physical fields.
  std::function<void(const qz::fpw::PhysicalFieldMap&, const qz::tplfinder::Template&)> on_template;
  // The fields a document's postprocessing reports settled after a frame;
  // none when empty.
  std::function<std::set<std::string>()> settled;
};

class StandInSpawner : public PostprocessingSessionSpawner {
 public:
  explicit StandInSpawner(PostprocessingObserver observer = {}) : observer_(std::move(observer)) {}
  std::unique_ptr<TmplPostprocessorSession> SpawnTemplateSession(
      const TmplPostprocessor& postprocessor, const std::map<std::string, std::string>& options,
      const std::set<std::string>& fields) const override;
  std::unique_ptr<DataPostprocessorSession> SpawnDocumentSession(const DataPostprocessor& postprocessor,
                                                                 const InternalSessionSettings& settings,
                                                                 const std::set<std::string>& fields,
                                                                 const DocumentTemplateSource* templates) const override;

 private:
  PostprocessingObserver observer_;
};

}  // namespace tolvex_internal::testing
