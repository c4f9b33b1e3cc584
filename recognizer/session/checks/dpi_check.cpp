#include <array>
#include <cctype>
#include <cstdint>
#include <stdexcept>

#include "recognizer/session/recognizer_session.h"
#include "recognizer/session/utils/rect_attributes.h"
#include "zpw/document_zone_configuration.h"

namespace tolvex_internal {

namespace {

constexpr char kDpiCheckField[] = "check_1000000010001";

bool IsExempt(const std::string& name) {
  static constexpr std::array<const char*, 6> kContained = {
      "tracked", "usa.drvlic:back", "rus.passport.national.signatures", "barcode", "phone.lines", "aus.edrvlic"};
  for (const char* text : kContained) {
    if (name.find(text) != std::string::npos) return true;
  }
  return name == "document" || name == "card" || name == "face";
}

}  // namespace

std::int32_t ReadDecimalOption(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Accumulated modulo 2^64: only the low 32 bits are kept, as a long
  // converted to int keeps them.
  std::uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
  if (negative) value = ~value + 1;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

void AddDpiCheckField(const qz::tplfinder::TplFinderResult& result,
                      std::map<std::string, qz::fpw::PhysicalFieldMap>& fields, std::int32_t threshold,
                      bool forensic_zones) {
  for (const auto& variant : result.variants) {
    for (const qz::tplfinder::Template& found : variant) {
      const std::string& name = found.type.str;
      if (IsExempt(name)) continue;
      const auto dpi = found.attributes.find("DPI");
      if (dpi == found.attributes.end()) throw std::runtime_error("Template " + name + " has no attribute DPI");
      const std::string verdict = ReadDecimalOption(dpi->second) > threshold ? "passed" : "failed";
      qz::ocr::OcrField value(qz::ocr::OcrString(verdict), qz::ocr::ConfidenceInfo(), true, false);
      if (forensic_zones) {
        const std::int32_t w = found.type.size.width, h = found.type.size.height;
        const std::vector<qz::zpw::ZoneBand> bands = {qz::zpw::ZoneBand{0, h / 2, w, h / 2, h}};
        utils::AddZoneBandsAttribute(value, name, bands, "vis");
      }
      // A physical field names its template, as every field a zone returns does:
      // the postprocessing counts the templates it has seen by these names.
      qz::fpw::PhysicalField field(qz::fpw::PhysicalField::kValueField, name, value, qz::fpw::FieldQuad{});
      fields[name].insert_or_assign(kDpiCheckField, std::move(field));
    }
  }
}

}  // namespace tolvex_internal
