#include "nn/ocrengine/ocr_interpreter.h"

namespace qz::ocr {

std::unique_ptr<OcrInterpreter> OcrInterpreter::CreateFromConfig(const yajl::Node& config,
                                                                 const arch::FilePath& path) {
  return arch::CreateFromConfig<OcrInterpreter>(config, path);
}

std::unique_ptr<OcrInterpreter> OcrInterpreter::Create(const arch::FilePath& config_path) {
  return arch::CreateFromConfigFile<OcrInterpreter>(config_path);
}

}  // namespace qz::ocr
