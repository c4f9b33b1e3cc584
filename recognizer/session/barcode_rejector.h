#pragma once
// The barcode confidence rejector ("barcodes"): one threshold for
// one-dimensional and one for two-dimensional symbologies. Here its
// construction from the configuration; judging fields comes with the
// document-specific rejectors, and until then Reject refuses to run rather
// than accept fields unjudged.

#include <memory>
#include <string>

#include "ocr/string_integration/rejector.h"

namespace tolvex_internal {

class BarcodeRejector : public qz::ocr::Rejector {
 public:
  // Both thresholds are required integers, the 2D one read first:
  // std::runtime_error "BarcodeRejector: no threshold_2D parameter in the
  // config" / "BarcodeRejector: no threshold_1D parameter in the config".
  BarcodeRejector(const qz::yajl::Node& settings, const qz::arch::FilePath& path);

  std::string GetName() const override { return "barcodes"; }
  // std::runtime_error "Rejector barcodes: judging fields is not available".
  void Reject(qz::ocr::OcrField& field) const override;
  std::unique_ptr<qz::ocr::Rejector> Create(const qz::yajl::Node& settings,
                                            const qz::arch::FilePath& path) const override;

  int GetThreshold1D() const { return threshold_1d_; }
  int GetThreshold2D() const { return threshold_2d_; }

 private:
  int threshold_2d_;
  int threshold_1d_;
};

}  // namespace tolvex_internal
