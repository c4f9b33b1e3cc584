#include "recognizer/session/barcode_payment_postprocessor.h"

#include <stdexcept>

namespace qz::ocr {

BarcodePaymentPostprocessor::BarcodePaymentPostprocessor(const yajl::Node&, const arch::FilePath&)
    : max_detail_lengths_{{"Name", 160},     {"PersonalAcc", 20}, {"BankName", 45},    {"BIC", 9},
                          {"CorrespAcc", 20}, {"Sum", 18},         {"Purpose", 210},   {"PayeeINN", 12},
                          {"PayerINN", 12},   {"DrawerStatus", 2}, {"KPP", 9},         {"CBC", 20},
                          {"OKTMO", 11},      {"PaytReason", 2},   {"TaxPeriod", 10},  {"DocNo", 15},
                          {"DocDate", 10},    {"TaxPaytKind", 2}},
      required_details_{"Name", "PersonalAcc", "BankName", "BIC", "CorrespAcc"} {}

void BarcodePaymentPostprocessor::Postprocess(OcrFieldCollection&, const std::map<std::string, std::string>&) const {
  throw std::runtime_error("Postprocessor barcode_payment: payload reading is not available");
}

std::unique_ptr<Postprocessor> BarcodePaymentPostprocessor::Create(const yajl::Node& settings,
                                                                   const arch::FilePath& path) const {
  return std::make_unique<BarcodePaymentPostprocessor>(settings, path);
}

}  // namespace qz::ocr
