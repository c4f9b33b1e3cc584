#pragma once
// Registration of the recognizer's own components: the line segmentator
// "jpn_insurer", the postprocessor "barcode_payment" and the rejector
// "barcodes", and the recognizer itself under "tolvex_engine". The
// engine's one registration list (engine/engine_components.cpp) calls it at
// start-up; the first registration of a key wins.

#include <string>
#include <vector>

namespace tolvex_internal {

void RegisterRecognizerComponents();

// The keys RegisterRecognizerComponents registers, in its order.
std::vector<std::string> GetRecognizerComponentKeys();

}  // namespace tolvex_internal
