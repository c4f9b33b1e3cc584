#include "fpw/detectors/neural_field_classifier.h"

#include <stdexcept>
#include <utility>

#include "fpw/network_field_input.h"
#include "piximg/guarded_call.h"
#include "piximg/record.h"

namespace qz::fpw {

NeuralFieldClassifier::NeuralFieldClassifier(const qz::yajl::Node& settings, const qz::arch::FilePath& path) {
  // Absent settings (a configuration without "settings") give the defaults.
  if (!settings.Exists()) return;
  nn_threshold_ = static_cast<float>(settings.MaybeChild("nn_threshold").AsDouble(0.5));
  if (settings.HasChild("layer_applier")) {
    auto applier = std::make_shared<qz::laapl::LayerApplier>();
    applier->Configure(settings.Child("layer_applier"), path);
    laapl_ = std::move(applier);
  }
}

NeuralFieldClassifierSession::NeuralFieldClassifierSession(const SessionOptionsPtr& options,
                                                           std::shared_ptr<const qz::laapl::LayerApplier> laapl,
                                                           float nn_threshold)
    : FieldProcessingWorkflowSession(options), laapl_(std::move(laapl)), nn_threshold_(nn_threshold) {}

void NeuralFieldClassifierSession::ProcessField(PhysicalField& field, const std::unique_ptr<DocumentField>&,
                                                const PixImg&, std::shared_ptr<qz::fe::DocFeaturesInfo>) {
  qz::ocr::OcrField& ocr = field.GetOcrField();
  const auto empty = ocr.attributes.find("empty");
  if (empty != ocr.attributes.end() && empty->second == "true") {
    ocr.value = qz::ocr::OcrString("0");
    return;
  }
  if (laapl_ == nullptr) return;
  if (field.GetImage() == nullptr) throw std::invalid_argument("NeuralFieldClassifierSession: the field has no images");
  const PixImg& field_img = field.GetImage()->GetLeadOverlayRef();
  PIXIMG_CALL(piximg::AssureImageIsAllocated<CT_CONTRACT>(field_img));
  piximg::ImageGuard scaled_fimg;
  PrepareClassifierInput(*scaled_fimg, field_img, laapl_->GetInputImgHeight());
  piximg::ImageGuard extended_img;
  AddMirroredMargins(*extended_img, *scaled_fimg, laapl_->GetInputPadding(0).x);
  piximg::ImageGuard dst;
  CORE_CALL(laapl_->ApplyParallel(*dst, *extended_img, true, nullptr, true));
  WriteVerdict(ocr, *dst);
}

}  // namespace qz::fpw
