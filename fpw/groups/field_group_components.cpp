#include "fpw/groups/field_group_components.h"

#include "arch/component_registry.h"
#include "fpw/groups/checkboxes/checkbox_field_group_processor.h"
#include "fpw/groups/cloning/cloning_field_group_processor.h"
#include "fpw/groups/deshearer/deshearer_field_group_processor.h"
#include "fpw/groups/multi_sequence/field_group_multi_sequence_workflow.h"
#include "fpw/groups/recropping/recropping_field_group_processor.h"
#include "fpw/groups/script_detector/script_detector_field_group_processor.h"

namespace tolvex_internal {

namespace {

template <typename Impl>
int Register(const std::string& key) {
  return qz::arch::RegisterImpl<FieldGroupProcessingWorkflow, Impl>(key);
}

// In the order of the engine's group-processor table; the processors of the
// other group families take their places in it as they are built.
const std::vector<qz::arch::Registration>& Processors() {
  static const std::vector<qz::arch::Registration> table = {
      {"deshearer", &Register<DeshearerFieldGroupProcessor>},
      {"script_detector", &Register<ScriptDetectorFieldGroupProcessor>},
      {"multi_sequence", &Register<FieldGroupMultiSequenceWorkflow>},
      {"cloning", &Register<CloningFieldGroupProcessor>},
      {"recropping", &Register<RecroppingFieldGroupProcessor>},
      {"checkboxes_recog", &Register<CheckboxFieldGroupProcessor>},
  };
  return table;
}

}  // namespace

void RegisterFieldGroupProcessors() { qz::arch::RegisterTable(Processors()); }

std::vector<std::string> GetRegisteredFieldGroupProcessorKeys() { return qz::arch::KeysOfTable(Processors()); }

}  // namespace tolvex_internal
