#include "recognizer/image_integrator/image_integrator.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "common/image_scores.h"
#include "piximg/guarded_call.h"

namespace qz::image_integrator {

std::unique_ptr<ImageIntegrator> ImageIntegrator::CreateFromConfig(const qz::yajl::Node& config,
                                                                   const qz::arch::FilePath& path) {
  return qz::arch::CreateFromConfig<ImageIntegrator>(config, path);
}

std::unique_ptr<ImageIntegrator> ImageIntegrator::CreateFromConfigFile(const qz::arch::FilePath& file) {
  return qz::arch::CreateFromConfigFile<ImageIntegrator>(file);
}

double ImageIntegratorSession::FieldWeight(const qz::ocr::OcrField& field) {
  return static_cast<double>(field.confidence.GetCumulativeConfidence());
}

void ImageIntegratorSession::PushImage(const std::shared_ptr<qz::utils::ImageOverlaysContainer>& image,
                                       const qz::ocr::OcrField& field) {
  if (!image) throw std::invalid_argument("ImageIntegratorSession::PushImage: no image container");
  PushImage(image->GetLeadOverlayRef(), FieldWeight(field));
}

void ImageIntegratorSession::PushImage(const PixImg& image, const PixImg* /*mask*/,
                                       const qz::ocr::OcrField& field) {
  PushImage(image, FieldWeight(field));
}

void ImageIntegratorSession::PushImage(const PixImg& image, double weight) {
  // The central half of the image in each direction.
  const MinRect roi{image.width / 4, image.height / 4, image.width / 2, image.height / 2};
  ImageScores request{0.9, 0.1, 0.5, 0.95, 0, 0, 0};
  ImageScores* scores = &request;
  CORE_CALL(CalculateScores(scores, image, &roi, false));
  const double factor = std::min(scores->sharpness, 100) / 100.0;
  const double score = weight * factor;
  if (score >= result_.score) {
    // The copy is made before anything changes, so a failed copy keeps the
    // result as it was.
    qz::utils::SimpleImage kept(image);
    result_.image = std::move(kept);
    result_.is_accepted = true;
    result_.score = score;
  }
  ++result_.count;
  ++total_push_count_;
  result_.weight += 1.0;
}

void ImageIntegratorSession::Reset() { result_ = ImageIntegrationResult(); }

ImageIntegratorImpl::ImageIntegratorImpl(const qz::yajl::Node& /*settings*/, const qz::arch::FilePath& /*path*/) {}

std::unique_ptr<ImageIntegratorSession> ImageIntegratorImpl::SpawnSession(
    const std::map<std::string, std::string>& /*options*/) const {
  return std::make_unique<ImageIntegratorSession>();
}

std::unique_ptr<ImageIntegrator> ImageIntegratorImpl::Create(const qz::yajl::Node& settings,
                                                             const qz::arch::FilePath& path) const {
  return std::make_unique<ImageIntegratorImpl>(settings, path);
}

}  // namespace qz::image_integrator
