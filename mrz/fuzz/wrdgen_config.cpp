// MRZ correction postprocessor configurations from a bundle: any JSON text
// is either refused with an exception or gives a postprocessor that runs on a
// small collection of MRZ fields without crashing, reading out of bounds or
// hanging. The fields are short enough that every search ends quickly
// whatever depth the configuration asks for.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "common/json_document.h"
#include "common/json_node.h"
#include "mrz/mrz_components.h"
#include "ocr/ocr_components.h"
#include "ocr/postprocessor.h"

namespace {

using namespace qz::ocr;

// The text with every letter O also read as 0, and the reverse.
OcrString Doubtful(const std::string& text) {
  OcrString string(text);
  for (OcrCell& cell : string.cells) {
    const std::uint16_t code = cell.variants[0].value;
    if (code == 'O' || code == '0') cell.variants.push_back({static_cast<std::uint16_t>('O' + '0' - code), 0.4f, 0.0f});
    cell.variants[0].confidence = 0.6f;
  }
  return string;
}

OcrFieldCollection Collection() {
  OcrFieldCollection fields;
  const char* const texts[][2] = {{"mrz_number", "L8989O2C3"}, {"mrz_cd_number", "6"},   {"cd", "<"},
                                  {"__type__", "mrz.mrp"},      {"mrz_issuer", "UT0"},    {"date", "74O8I2"},
                                  {"name", "ERIK<<ANNA<<<<"},   {"code", "P<"},          {"series", "7"},
                                  {"issued", "12O3O4"},         {"mrz_authority_code", "77OOO1"},
                                  {"opt", "7349<<<<"},          {"empty", ""}};
  for (const auto& [name, text] : texts) fields[name] = OcrField(Doubtful(text), ConfidenceInfo());
  fields["blank"] = OcrField(OcrString("x"), ConfidenceInfo(std::vector<ConfidenceEntry>{}));
  fields["blank"].value.cells.push_back(OcrCell());
  return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = [] {
    RegisterComponents();
    RegisterMrzComponents();
    return true;
  }();
  (void)registered;
  std::unique_ptr<Postprocessor> postprocessor;
  try {
    const qz::yajl::Document document(std::string(reinterpret_cast<const char*>(data), size), "fuzz");
    postprocessor = qz::arch::CreateFromConfig<Postprocessor>(qz::yajl::Node(document), qz::arch::FilePath());
  } catch (const std::exception&) {
    return 0;
  }
  for (const char* option : {"true", "false"}) {
    OcrFieldCollection fields = Collection();
    try {
      postprocessor->Postprocess(fields, {{"useMrzControlDigitPostprocessing", option},
                                          {"MRZCountriesListAddition", "UTO|XXA"}});
    } catch (const std::exception&) {
    }
  }
  return 0;
}
