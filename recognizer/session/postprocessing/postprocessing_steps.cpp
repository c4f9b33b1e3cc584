#include "recognizer/session/postprocessing_steps.h"

#include <algorithm>
#include <cstdint>

#include "recognizer/session/forensic_validation.h"

namespace tolvex_internal {

PostprocessingSessionSpawner::~PostprocessingSessionSpawner() = default;

std::unique_ptr<TmplPostprocessorSession> PostprocessingSessionSpawner::SpawnTemplateSession(
    const TmplPostprocessor& postprocessor, const std::map<std::string, std::string>& options,
    const std::set<std::string>& fields) const {
  return postprocessor.SpawnSession(options, fields);
}

std::unique_ptr<DataPostprocessorSession> PostprocessingSessionSpawner::SpawnDocumentSession(
    const DataPostprocessor& postprocessor, const InternalSessionSettings& settings,
    const std::set<std::string>& fields, const DocumentTemplateSource* templates) const {
  return postprocessor.SpawnSession(settings, fields, templates);
}

void PostprocessTemplate(const PostprocessingContext& context, PostprocessingState& state,
                         const qz::fpw::PhysicalFieldMap& physical_fields, StringFieldMap& fields,
                         const std::string& document, qz::tplfinder::Template& located_template) {
  const std::string& name = located_template.type.str;
  auto session = state.template_sessions.find(name);
  if (session == state.template_sessions.end()) {
    const std::shared_ptr<Document>& group = context.resources.documents->GetDocumentGroup(document);
    const TmplPostprocessor& postprocessor = *group->GetTemplatePostprocessor(name);
    const std::set<std::string>& field_set = state.template_field_sets.at(name);
    auto spawned = context.spawner.SpawnTemplateSession(postprocessor, context.settings.options, field_set);
    session = state.template_sessions.insert_or_assign(name, std::move(spawned)).first;
  }
  session->second->Process(physical_fields, fields, located_template);
  if (!located_template.confirmed && fields.count(kTemplateConfirmedField) != 0) located_template.confirmed = true;
}

void PostprocessDocument(const PostprocessingContext& context, PostprocessingState& state,
                         const PhysicalFieldsByTemplate& physical_fields, const StringFieldsByTemplate& fields,
                         const std::string& document) {
  auto session = state.document_sessions.find(document);
  if (session == state.document_sessions.end()) {
    const DocumentCollection& documents = *context.resources.documents;
    const DataPostprocessor& postprocessor = *documents.GetDocumentGroup(document)->GetDataPostprocessor();
    const std::set<std::string>& field_set = state.document_field_sets.at(document);
    auto spawned = context.spawner.SpawnDocumentSession(postprocessor, context.settings, field_set, &documents);
    session = state.document_sessions.insert_or_assign(document, std::move(spawned)).first;
  }
  DataPostprocessorSession& data_session = *session->second;
  data_session.Process(physical_fields, fields, state.template_sessions, context.has_tracker);
  data_session.CollectTerminalFieldGroups(state.document_result_field_sets.at(document), state.template_sessions);
  ValidateForensicFields(data_session.GetResult().forensic_check_fields, context.settings.options,
                         context.settings.forensic_checks);
}

ProcessingState GetProcessingState(const TmplPostprocessorSessions& template_sessions, std::int32_t rejected_frames) {
  ProcessingState state;
  state.count = rejected_frames;
  for (const auto& [template_name, session] : template_sessions) {
    for (const auto& [field, integrator] : session->GetFieldIntegratorSessions()) {
      const std::size_t count = std::min<std::size_t>(integrator->GetCount(), INT32_MAX);
      state.states[field] = {integrator->GetResult().is_terminal, static_cast<std::int32_t>(count)};
    }
    for (const auto& [field, image] : session->GetImageFields()) {
      state.states[field] = {image.IsTerminal(), image.GetFramesCount()};
    }
  }
  return state;
}

}  // namespace tolvex_internal
