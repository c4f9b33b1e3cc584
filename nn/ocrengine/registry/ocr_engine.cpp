#include "nn/ocrengine/ocr_engine.h"

#include <stdexcept>

namespace qz::ocr {

std::unique_ptr<OcrEngine> OcrEngine::CreateFromConfig(const yajl::Node& config, const arch::FilePath& path) {
  return arch::CreateFromConfig<OcrEngine>(config, path);
}

std::unique_ptr<OcrEngine> OcrEngine::Create(const arch::FilePath& config_path) {
  return arch::CreateFromConfigFile<OcrEngine>(config_path);
}

void OcrEngine::RecognizeCell(PixImg& /*output*/, const PixImg& /*cell*/) const {
  throw std::runtime_error("OcrEngine::RecognizeCell not implemented for ocrengine " + GetName());
}

void OcrEngine::LogCellImage(PixImg& /*log_image*/, const PixImg& /*cell*/) const {
  throw std::runtime_error("OcrEngine::LogCellImage not implemented for ocrengine " + GetName());
}

void OcrEngine::RecognizeString(OcrString& str, const PixImg& image, bool sort, bool multithreading) const {
  RecognizeString(str, image, 0, 0, sort, multithreading);
}

}  // namespace qz::ocr
