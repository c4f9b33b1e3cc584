#include "recognizer/session/barcode_rejector.h"

#include <stdexcept>

namespace tolvex_internal {

namespace {

int RequiredThreshold(const qz::yajl::Node& settings, const std::string& key) {
  if (!settings.HasChild(key)) throw std::runtime_error("BarcodeRejector: no " + key + " parameter in the config");
  return settings.Child(key).AsInt();
}

}  // namespace

BarcodeRejector::BarcodeRejector(const qz::yajl::Node& settings, const qz::arch::FilePath&)
    : threshold_2d_(RequiredThreshold(settings, "threshold_2D")),
      threshold_1d_(RequiredThreshold(settings, "threshold_1D")) {}

void BarcodeRejector::Reject(qz::ocr::OcrField&) const {
  throw std::runtime_error("Rejector barcodes: judging fields is not available");
}

std::unique_ptr<qz::ocr::Rejector> BarcodeRejector::Create(const qz::yajl::Node& settings,
                                                           const qz::arch::FilePath& path) const {
  return std::make_unique<BarcodeRejector>(settings, path);
}

}  // namespace tolvex_internal
