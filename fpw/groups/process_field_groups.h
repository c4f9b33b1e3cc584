#pragma once
// The run of one found template's field groups on one frame, as the
// recognizer session makes it after the zones and before the single fields:
// for each group of the template, in byte order of the group names ("B"
// before "a"), a new session of the group's processor with the recognizer
// session's settings replaces the one stored under the group's name; when the
// frame's images can provide the group's lead spectrum ("vis": the frame's
// lead overlay, any other name the overlay it names), the session processes
// the template's physical fields (their entry made empty when the template
// has none yet) with that image; otherwise the group is skipped on this
// frame and its new session stays stored. Nothing is caught: a failing group
// ends the run, the groups before it keeping their effects.

#include <map>
#include <memory>
#include <string>

#include "common/image_overlays_container.h"
#include "fpw/field_group_processing_workflow.h"
#include "fpw/physical_field.h"
#include "recognizer/documents/objects/document_template.h"
#include "recognizer/session/utils/common_session_settings.h"

namespace tolvex_internal {

// Group sessions by group name.
using FieldGroupSessions = std::map<std::string, std::unique_ptr<FieldGroupProcessingWorkflowSession>>;

// fields_by_template: physical fields by template name (the template's key).
// An unknown lead spectrum name fails as GetOvTypeByImgProcType does.
void ProcessTemplateFieldGroups(const std::unique_ptr<DocumentTemplate>& tpl,
                                std::map<std::string, qz::fpw::PhysicalFieldMap>& fields_by_template,
                                qz::utils::ImageOverlaysContainer& frame,
                                const std::shared_ptr<qz::css::CommonSessionSettings>& settings,
                                FieldGroupSessions& sessions);

}  // namespace tolvex_internal
