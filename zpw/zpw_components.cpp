#include "zpw/zpw_components.h"

#include "arch/component_registry.h"
#include "zpw/workflows/multi_sequence/zone_multi_sequence_workflow.h"
#include "zpw/zone_processing_workflow.h"

namespace qz::zpw {

namespace {

// In the order of the zone-workflow key table; the workflows still to be
// built ("common", "reg_zone_workflow", "fcr_zone_workflow",
// "mrz_new_engine", "line_eraser", "mrz_cascade", "with_preprocessing") join
// it where they stand in that table.
const std::vector<arch::Registration>& Workflows() {
  static const std::vector<arch::Registration> table = {
      {"multi_sequence", &arch::RegisterImpl<ZoneProcessingWorkflow, ZoneMultiSequenceWorkflow>},
  };
  return table;
}

}  // namespace

void RegisterComponents() { arch::RegisterTable(Workflows()); }

std::vector<std::string> GetRegisteredZoneWorkflowKeys() { return arch::KeysOfTable(Workflows()); }

}  // namespace qz::zpw
