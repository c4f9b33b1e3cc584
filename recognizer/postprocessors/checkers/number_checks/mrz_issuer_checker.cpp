// "mrz_issuer_checker": whether the issuing state of a machine-readable
// zone belongs to the document type the recognition settled on (whose name
// begins with the lower-case country code), with configured exceptions for
// issuers whose MRZ code is not that country code.

#include <cctype>
#include <map>
#include <string>
#include <string_view>

#include "recognizer/postprocessors/checkers/id_number_checkers.h"
#include "recognizer/postprocessors/checkers/number_check_frame.h"

namespace tolvex_internal {

using namespace number_checks;

namespace {

constexpr char kDocumentTypeOption[] = "__document_type__";
constexpr char kUnexpectedFieldLengths[] = "field lengths are not as expected";
constexpr char kNoDocumentType[] = "no __document_type__ in options";

std::string LowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Whether the document type begins with exactly these three bytes (a type
// of two bytes or fewer never does).
bool StartsTheType(const std::string& document_type, std::string_view code) {
  return document_type.size() > 2 && std::string_view(document_type).substr(0, 3) == code;
}

}  // namespace

void MRZIssuerCheckerPostprocessor::Postprocess(qz::ocr::OcrFieldCollection& fields,
                                                const std::map<std::string, std::string>& options) const {
  RunNumberCheck<1>(fields, *this, settings_.check_name, {&settings_.mrz_issuer_field_name}, [&](const auto& in) {
    const std::size_t cells = Cells(*in[0]);
    if (cells == 0 || cells > 3) return Undefined(kUnexpectedFieldLengths);
    // Filled to three characters by cells, as the MRZ writes the code.
    const std::string issuer = Best(*in[0]) + std::string(3 - cells, '<');
    const auto type = options.find(kDocumentTypeOption);
    if (type == options.end()) return Undefined(kNoDocumentType);
    // Exceptions are keyed by the code as the MRZ holds it, before
    // lower-casing.
    const auto exception = settings_.exceptions.find(issuer);
    if (exception != settings_.exceptions.end()) {
      for (const std::string& prefix : exception->second) {
        if (StartsTheType(type->second, LowerCase(prefix))) return Passed();
      }
    }
    return PassedIf(StartsTheType(type->second, LowerCase(issuer)));
  });
}

}  // namespace tolvex_internal
