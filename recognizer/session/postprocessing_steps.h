#pragma once
// The two postprocessing steps of a frame, after its zones and fields: each
// located template of the first variant is postprocessed by its template's
// session, which may confirm the template, and then the document as a whole
// by the document's session, whose result's forensic check fields are
// validated against the check attribute file. Both kinds of session are
// spawned on first use and kept by the recognizer session over its frames,
// one per template name and one per document name.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "fpw/physical_field.h"
#include "id/engine/persistent_session_settings_impl.h"
#include "id/internal_session_settings.h"
#include "id/recognition_result.h"
#include "recognizer/postprocessing/data_postprocessor.h"
#include "recognizer/postprocessing/postprocessor_runs.h"
#include "recognizer/postprocessing/tmpl_postprocessor.h"
#include "recognizer/session/engine_resources.h"
#include "tplfinder/tplfinder_result.h"

namespace tolvex_internal {

// How the steps spawn postprocessing sessions: by default through the
// stage's configurations (SpawnSession), the document's session finding
// its templates in `templates`.
class PostprocessingSessionSpawner {
 public:
  virtual ~PostprocessingSessionSpawner();
  virtual std::unique_ptr<TmplPostprocessorSession> SpawnTemplateSession(
      const TmplPostprocessor& postprocessor, const std::map<std::string, std::string>& options,
      const std::set<std::string>& fields) const;
  virtual std::unique_ptr<DataPostprocessorSession> SpawnDocumentSession(const DataPostprocessor& postprocessor,
                                                                         const InternalSessionSettings& settings,
                                                                         const std::set<std::string>& fields,
                                                                         const DocumentTemplateSource* templates) const;
};

using FieldSets = std::map<std::string, std::set<std::string>>;
using DocumentPostprocessingSessions = std::map<std::string, std::unique_ptr<DataPostprocessorSession>>;

// What a recognizer session keeps for the steps: the sessions spawned so far
// and the field sets prepared when the session starts (by template name, by
// document name, and by document name for the terminal field groups of the
// document's result, refilled on every frame). The sessions refer to the
// field sets they were spawned with: clear the sessions before the sets.
struct PostprocessingState {
  TmplPostprocessorSessions template_sessions;
  DocumentPostprocessingSessions document_sessions;
  FieldSets template_field_sets;
  FieldSets document_field_sets;
  FieldSets document_result_field_sets;
};

// What the steps read of the recognizer session. The spawned sessions refer
// to `settings` (and its options), which must outlive them; the forensic
// validation reads the check attribute file from `settings.forensic_checks`.
struct PostprocessingContext {
  const InternalSessionSettings& settings;
  const EngineResources& resources;
  bool has_tracker;
  const PostprocessingSessionSpawner& spawner;
};

// Spawns the template's session on its first frame (the document group's
// std::invalid_argument, or std::out_of_range "map::at" for a template
// without postprocessor or field set, and nothing is filed), runs it over
// the template's physical fields into `fields`, and confirms the template
// when `fields` then holds kTemplateConfirmedField; a confirmed template
// stays confirmed.
void PostprocessTemplate(const PostprocessingContext& context, PostprocessingState& state,
                         const qz::fpw::PhysicalFieldMap& physical_fields, StringFieldMap& fields,
                         const std::string& document, qz::tplfinder::Template& located_template);

// Spawns the document's session on its first frame (errors as above), runs
// it over every template's fields, collects the terminal field groups into
// the document's result field set and validates its result's forensic check
// fields (ValidateForensicFields).
void PostprocessDocument(const PostprocessingContext& context, PostprocessingState& state,
                         const PhysicalFieldsByTemplate& physical_fields, const StringFieldsByTemplate& fields,
                         const std::string& document);

// The integration state of every field of the template sessions, the last
// template in name order winning (and within one template an image field
// over a text field of the same name), with the session's count of rejected
// frames. The caller holds the session's lock.
ProcessingState GetProcessingState(const TmplPostprocessorSessions& template_sessions, std::int32_t rejected_frames);

}  // namespace tolvex_internal
