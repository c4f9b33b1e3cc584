#include "fpw/groups/process_field_groups.h"

#include <stdexcept>

namespace tolvex_internal {

void ProcessTemplateFieldGroups(const std::unique_ptr<DocumentTemplate>& tpl,
                                std::map<std::string, qz::fpw::PhysicalFieldMap>& fields_by_template,
                                qz::utils::ImageOverlaysContainer& frame,
                                const std::shared_ptr<qz::css::CommonSessionSettings>& settings,
                                FieldGroupSessions& sessions) {
  if (tpl == nullptr) throw std::invalid_argument("ProcessTemplateFieldGroups: no template");
  for (const std::string& name : tpl->GetFieldGroupNames()) {
    const std::unique_ptr<DocumentFieldGroup>& group = tpl->GetFieldGroup(name);
    std::unique_ptr<FieldGroupProcessingWorkflowSession>& session = sessions[name];
    session = group->GetWorkflow()->SpawnSession(settings);
    if (session == nullptr)
      throw std::runtime_error("ProcessTemplateFieldGroups: the processor of group " + name + " gave no session");
    const std::string spectrum = group->GetLeadSpectrumType();
    const qz::utils::OverlayType type =
        spectrum == "vis" ? frame.GetLeadOverlayType() : qz::utils::ImageOverlaysContainer::GetOvTypeByImgProcType(spectrum);
    if (!frame.IsAvailable(type)) continue;
    const PixImg& image = frame.GetRef(type);
    session->ProcessFieldGroup(fields_by_template[tpl->GetName()], tpl, group, image);
  }
}

}  // namespace tolvex_internal
