#include "recognizer/session/recognizer_components.h"

#include "arch/component_registry.h"
#include "recognizer/session/barcode_payment_postprocessor.h"
#include "recognizer/session/barcode_rejector.h"
#include "recognizer/session/jpn_insurer_segmentator.h"
#include "recognizer/session/recognizer_engine.h"

namespace tolvex_internal {

namespace {

const std::vector<qz::arch::Registration>& Registrations() {
  static const std::vector<qz::arch::Registration> table = {
      {"jpn_insurer", &qz::arch::RegisterImpl<qz::linesgm::LineSegmentator, JpnInsurerSegmentator>},
      {"barcode_payment", &qz::arch::RegisterImpl<qz::ocr::Postprocessor, qz::ocr::BarcodePaymentPostprocessor>},
      {"barcodes", &qz::arch::RegisterImpl<qz::ocr::Rejector, BarcodeRejector>},
      {kTolvexEngineType, &qz::arch::RegisterImpl<TolvexRecognizerEngine, TolvexRecognizerConcreteEngine>},
  };
  return table;
}

}  // namespace

void RegisterRecognizerComponents() { qz::arch::RegisterTable(Registrations()); }

std::vector<std::string> GetRecognizerComponentKeys() { return qz::arch::KeysOfTable(Registrations()); }

}  // namespace tolvex_internal
