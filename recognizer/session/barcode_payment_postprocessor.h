#pragma once
// The payment-order barcode postprocessor ("barcode_payment"): payloads in
// the GOST R 56042-2014 form ("ST0001" and name=value details). Here its
// construction and its two fixed tables; reading a payload comes with the
// barcode interpreters, and until then Postprocess refuses to run rather than
// pass fields on unread.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ocr/postprocessor.h"

namespace qz::ocr {

class BarcodePaymentPostprocessor : public Postprocessor {
 public:
  // Reads neither argument: every instance holds the same tables.
  BarcodePaymentPostprocessor(const yajl::Node& config, const arch::FilePath& path);

  std::string GetName() const override { return "barcode_payment"; }
  // std::runtime_error "Postprocessor barcode_payment: payload reading is not
  // available"; the fields are left as they are.
  void Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<Postprocessor> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

  // Detail name -> the largest length of its value in UTF-16 code units; a
  // detail without an entry is not limited.
  const std::map<std::string, std::size_t>& GetMaxDetailLengths() const { return max_detail_lengths_; }
  // A payload that lacks one of them yields no fields.
  const std::vector<std::string>& GetRequiredDetails() const { return required_details_; }

 private:
  std::map<std::string, std::size_t> max_detail_lengths_;
  std::vector<std::string> required_details_;
};

}  // namespace qz::ocr
