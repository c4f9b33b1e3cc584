#include "fpw/fpw_components.h"

#include "arch/component_registry.h"
#include "fpw/field_processing_workflow.h"
#include "fpw/detectors/script_detector_field_processor.h"
#include "fpw/detectors/upside_down_detector_field_processor.h"
#include "fpw/workflows/dummy_field_workflow.h"

namespace qz::fpw {

namespace {

// In the order of the field-workflow key table; the workflows still to be
// built join it where they stand in that table.
const std::vector<arch::Registration>& Workflows() {
  static const std::vector<arch::Registration> table = {
      {"dummy", &RegisterFieldProcessingWorkflow<DummyFieldProcessingWorkflow>},
      {"script_detector", &RegisterFieldProcessingWorkflow<ScriptDetectorFieldProcessor>},
      {"upside_down_detector", &RegisterFieldProcessingWorkflow<UpsideDownDetectorFieldProcessor>},
  };
  return table;
}

}  // namespace

void RegisterComponents() { arch::RegisterTable(Workflows()); }

std::vector<std::string> GetRegisteredFieldWorkflowKeys() { return arch::KeysOfTable(Workflows()); }

}  // namespace qz::fpw
