#include "nn/ocrengine/ocr_engine_components.h"

#include "arch/component_registry.h"
#include "nn/ocrengine/ocr_engine_dedirevev.h"
#include "nn/ocrengine/ocr_engine_descr.h"
#include "nn/ocrengine/ocr_engine_sequence.h"
#include "nn/ocrengine/ocr_interpreter_descr.h"

namespace qz::ocr {

void RegisterOcrEngineComponents() {
  arch::RegisterImpl<OcrEngine, OcrEngineDedIrevev>("native");
  arch::RegisterImpl<OcrEngine, OcrEngineDescr>("descr");
  arch::RegisterImpl<OcrEngine, OcrEngineSequence>("sequence");
  arch::RegisterImpl<OcrInterpreter, OcrInterpreterDescr>("descr");
}

}  // namespace qz::ocr
