// Every document-number checker on collections decoded from the input: the
// checker, the resolution check (absent or a word), then for each input
// field a flags byte (present, accepted, one cell without variants) and its
// code units (lone surrogates and any length included), then the
// "currentDate" option. A checker writes its verdict; the only exceptions
// that may leave it are the missing resolution check and the OCR types'
// std::out_of_range of a cell without variants.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/ocr_records.h"
#include "ocr/ocr_components.h"
#include "ocr/postprocessor.h"
#include "recognizer/postprocessors/document_postprocessors.h"
#include "recognizer/postprocessors/testing/number_checkers.h"

namespace {

const char* const kFields[] = {"number", "birth", "issue", "gender", "names", "surname",
                               "big", "authority", "signature", "signature2", "check"};
const char* const kGateWords[] = {"failed", "passed", "undefined", "FAILED", "failed "};

const std::vector<std::unique_ptr<qz::ocr::Postprocessor>>& Checkers() {
  static const auto checkers = [] {
    qz::ocr::RegisterComponents();
    tolvex_internal::RegisterDocumentPostprocessors();
    std::vector<std::unique_ptr<qz::ocr::Postprocessor>> made;
    for (const std::string& key : tolvex_internal::testing::NumberCheckerKeys()) {
      made.push_back(tolvex_internal::testing::MakeNumberChecker(key));
    }
    return made;
  }();
  return checkers;
}

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  bool Done() const { return at_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Code units from the input: mostly ASCII and Latin letters, sometimes any
// unit (surrogates included).
std::uint16_t Unit(Reader& in) {
  const std::uint8_t b = in.Byte();
  if (b < 0xF0) return b < 0x80 ? b : static_cast<std::uint16_t>(0xC0 + (b & 0x3F));
  return static_cast<std::uint16_t>(in.Byte() << 8 | in.Byte());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& checkers = Checkers();
  Reader in(data, size);
  const qz::ocr::Postprocessor& checker = *checkers[in.Byte() % checkers.size()];
  qz::ocr::OcrFieldCollection fields;
  const std::uint8_t gate = in.Byte() % 6;
  if (gate < 5) fields["check_1000000010001"] = qz::ocr::OcrField(qz::ocr::OcrString(kGateWords[gate]), {});
  bool without_variants = false;
  for (const char* name : kFields) {
    const std::uint8_t flags = in.Byte();
    if ((flags & 1) == 0) continue;
    qz::ocr::OcrField field;
    field.is_accepted = (flags & 2) == 0;
    const std::size_t length = in.Byte() % 24;
    for (std::size_t i = 0; i < length; ++i) {
      qz::ocr::OcrCell cell;
      cell.variants.push_back({Unit(in), 1.0f, 0.0f});
      field.value.cells.push_back(cell);
    }
    if ((flags & 4) != 0 && length > 0) {
      field.value.cells[in.Byte() % length].variants.clear();
      without_variants = true;
    }
    fields[name] = std::move(field);
  }
  std::map<std::string, std::string> options;
  if (!in.Done()) {
    std::string current;
    while (!in.Done()) current += static_cast<char>(in.Byte());
    options["currentDate"] = current;
  }
  try {
    checker.Postprocess(fields, options);
  } catch (const std::out_of_range&) {
    if (!without_variants) std::abort();
    return 0;
  } catch (const std::runtime_error& error) {
    if (gate < 5) std::abort();
    return 0;
  }
  // Every run that does not throw leaves a verdict.
  const auto check = fields.find("check");
  if (check == fields.end()) std::abort();
  return 0;
}
