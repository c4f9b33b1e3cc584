#pragma once
// Registration of the document postprocessors: the table of the 264 keys
// under which configurations name them. The engine's one registration list
// (engine/engine_components.cpp) calls RegisterDocumentPostprocessors at
// start-up, after the OCR module's; the first registration of a key wins.
// Keys compare exactly ("LI_chooser", "O0_chooser" and the misspelt
// "rus_birth_sertificate_series" only as written).
//
// A key whose class has not yet been built stands in the table without a
// registration: configurations that name it are refused with "Postprocessor
// <key> is not registered". Field integrators that belong with these
// postprocessors ("confirming_font", "check_field") wait likewise.

#include <string>
#include <vector>

namespace tolvex_internal {

void RegisterDocumentPostprocessors();

// All 264 keys, in the table's order.
std::vector<std::string> GetDocumentPostprocessorKeys();
// Those that RegisterDocumentPostprocessors registers, in the same order.
std::vector<std::string> GetRegisteredDocumentPostprocessorKeys();
// Those still waiting for their classes, in the same order.
std::vector<std::string> GetWaitingDocumentPostprocessorKeys();
std::vector<std::string> GetWaitingFieldIntegratorKeys();

}  // namespace tolvex_internal
