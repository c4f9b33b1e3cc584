#pragma once
// The document postprocessors without configuration: built from nothing,
// whatever settings (or none) their configuration holds.

#include "recognizer/postprocessors/declare_postprocessor.h"

namespace tolvex_internal {

#define TOLVEX_UNCONFIGURED_POSTPROCESSORS(X)                                        \
  X(BgrMunicipalityAndCitySplitter, "bgr_municipality_and_city_splitter")           \
  X(CardNumberKycExtractorPostprocessor, "card_number_kyc_extractor")               \
  X(FraIdHeightPostprocessor, "fra_id_height")                                      \
  X(JpnDateFormatPostprocessor, "jpn_date_format")                                  \
  X(JpnDrvlicNameSplitterPostprocessor, "jpn_drvlic_name_splitter")                 \
  X(KorDrvlicAuthorityPostprocessor, "kor_drvlic_authority")                        \
  X(KorDrvlicNumberPostprocessor, "kor_drvlic_number")                              \
  X(RusRegHwFieldsRemoverPostprocessor, "rus_reg_hw_fields_remover")                \
  X(UsaBarcodeHeightPostprocessor, "usa_barcode_height")                            \
  X(UsaHeightPostprocessor, "usa_height")

TOLVEX_UNCONFIGURED_POSTPROCESSORS(TOLVEX_DECLARE_UNCONFIGURED_POSTPROCESSOR)

}  // namespace tolvex_internal
