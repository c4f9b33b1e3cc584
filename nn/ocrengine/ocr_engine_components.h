#pragma once
// Registration of the module's components: the OcrEngine keys "native",
// "descr" and "sequence" (in this order) and the OcrInterpreter key "descr".
// The engine's one registration list (engine/engine_components.cpp) calls it
// at start-up; the first registration of a key wins.

namespace qz::ocr {

void RegisterOcrEngineComponents();

}  // namespace qz::ocr
