// The native engine's construction: the network applier from "recognizer",
// then the preparation settings and the shifts.

#include <stdexcept>

#include "nn/laapl/layer_applier.h"
#include "nn/ocrengine/internal/engine_common.h"
#include "nn/ocrengine/ocr_engine_dedirevev.h"

namespace qz::ocr {

OcrEngineDedIrevev::OcrEngineDedIrevev(const yajl::Node& settings, const arch::FilePath& path)
    : layer_applier_(std::make_unique<laapl::LayerApplier>()) {
  internal::ConfigureCellNetwork(*layer_applier_, settings, path);
  if (layer_applier_->GetAlphabetCount() == 0) {
    throw std::runtime_error("OcrEngineDedIrevev::Create: " + settings.MaybeChild("recognizer").GetPath() +
                             ": the network has no alphabet");
  }
  min_width_ = settings.MaybeChild("min_width").AsInt(0);
  min_height_ = settings.MaybeChild("min_height").AsInt(0);
  autocontrast_ = settings.MaybeChild("autocontrast").AsBool(true);
  satur_black_ = settings.MaybeChild("satur_black").AsFloat(-1.0f);
  satur_white_ = settings.MaybeChild("satur_white").AsFloat(-1.0f);
  max_stretch_ = settings.MaybeChild("max_stretch").AsFloat(-1.0f);
  shifts_ = internal::ReadShifts(settings);
}

OcrEngineDedIrevev::~OcrEngineDedIrevev() = default;

std::unique_ptr<OcrEngine> OcrEngineDedIrevev::Create(const yajl::Node& settings, const arch::FilePath& path) const {
  return std::make_unique<OcrEngineDedIrevev>(settings, path);
}

int OcrEngineDedIrevev::GetInputWidth() const { return layer_applier_->GetInputImgWidth(); }
int OcrEngineDedIrevev::GetInputHeight() const { return layer_applier_->GetInputImgHeight(); }
int OcrEngineDedIrevev::GetInputChannels() const { return layer_applier_->GetInputImgChannels(); }
const std::vector<std::uint16_t>& OcrEngineDedIrevev::GetAlphabet() const { return layer_applier_->GetAlphabet(0); }

}  // namespace qz::ocr
