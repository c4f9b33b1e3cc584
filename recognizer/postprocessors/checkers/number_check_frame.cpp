#include "recognizer/postprocessors/checkers/number_check_frame.h"

#include <limits>
#include <stdexcept>

namespace tolvex_internal::number_checks {
namespace {

const char* Word(Verdict verdict) {
  switch (verdict) {
    case Verdict::kPassed:
      return "passed";
    case Verdict::kFailed:
      return "failed";
    case Verdict::kUndefined:
      break;
  }
  return "undefined";
}

}  // namespace

char At(std::string_view text, std::int64_t index) {
  if (index < 0 || static_cast<std::uint64_t>(index) >= text.size()) throw CheckIndexOutside{};
  return text[static_cast<std::size_t>(index)];
}

std::string_view Cut(std::string_view text, std::size_t start, std::size_t count) {
  if (start >= text.size()) return {};
  return text.substr(start, count);
}

std::int64_t ReadInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  constexpr std::int64_t kCap = std::numeric_limits<std::int64_t>::max() / 10 - 10;
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value < kCap) value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

bool AllDigits(std::string_view text) {
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

const qz::ocr::OcrField& VerdictField(Verdict verdict) {
  static const qz::ocr::OcrField kFields[] = {
      qz::ocr::OcrField(qz::ocr::OcrString(Word(Verdict::kPassed)), qz::ocr::ConfidenceInfo()),
      qz::ocr::OcrField(qz::ocr::OcrString(Word(Verdict::kFailed)), qz::ocr::ConfidenceInfo()),
      qz::ocr::OcrField(qz::ocr::OcrString(Word(Verdict::kUndefined)), qz::ocr::ConfidenceInfo()),
  };
  return kFields[static_cast<int>(verdict)];
}

namespace {

// Whether the best string of a field is exactly "failed", without building
// it: six cells whose best code units spell the word. A cell without
// variants among six raises std::out_of_range, as the best string would.
bool BestIsFailed(const qz::ocr::OcrField& field) {
  static constexpr char kWord[] = "failed";
  const auto& cells = field.value.cells;
  if (cells.size() != sizeof(kWord) - 1) return false;
  bool equal = true;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (cells[i].variants.empty()) throw std::out_of_range("OcrString::GetBestUtf16: a cell without variants");
    equal = equal && cells[i].GetBestByConfidence().value == static_cast<std::uint16_t>(kWord[i]);
  }
  return equal;
}

}  // namespace

std::string Best(const qz::ocr::OcrField& field) {
  // The best code units encoded straight into the text: no intermediate
  // vector, and a short number stays within the string's own buffer.
  const auto& cells = field.value.cells;
  for (const qz::ocr::OcrCell& cell : cells) {
    if (cell.variants.empty()) throw std::out_of_range("OcrString::GetBestUtf16: a cell has no variants");
  }
  std::string text;
  text.reserve(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    std::uint32_t code = cells[i].GetBestByConfidence().value;
    if (code >= 0xD800 && code <= 0xDFFF) {
      // A high surrogate followed by a low one is one character; anything
      // else is no text.
      if (code > 0xDBFF || i + 1 == cells.size()) throw CheckIndexOutside{};
      const std::uint32_t low = cells[i + 1].GetBestByConfidence().value;
      if (low < 0xDC00 || low > 0xDFFF) throw CheckIndexOutside{};
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    }
    if (code < 0x80) {
      text += static_cast<char>(code);
    } else if (code < 0x800) {
      text += static_cast<char>(0xC0 | (code >> 6));
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      text += static_cast<char>(0xE0 | (code >> 12));
      text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | (code >> 18));
      text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return text;
}

bool PassResolutionGate(qz::ocr::OcrFieldCollection& fields, const qz::ocr::Postprocessor& checker,
                        const std::string& check_name) {
  const auto resolution = fields.find(kResolutionCheckField);
  if (resolution == fields.end()) {
    throw std::runtime_error("Postprocessor " + checker.GetName() + " has no field " + kResolutionCheckField);
  }
  if (!BestIsFailed(resolution->second)) return true;
  qz::ocr::OcrField& check = fields[check_name];
  check.value = qz::ocr::OcrString(Word(Verdict::kUndefined));
  check.attributes["reason"] = kDpiTooLow;
  return false;
}

void WriteResult(qz::ocr::OcrFieldCollection& fields, const std::string& check_name, const CheckResult& result) {
  qz::ocr::OcrField& check = fields[check_name];
  check = VerdictField(result.verdict);
  if (result.reason != nullptr) check.attributes["reason"] = result.reason;
}

bool FindInputs(qz::ocr::OcrFieldCollection& fields, const std::string& check_name,
                std::span<const std::string* const> names, std::span<const qz::ocr::OcrField*> found) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    found[i] = nullptr;
    if (names[i] == nullptr) continue;
    const auto it = fields.find(*names[i]);
    if (it == fields.end()) {
      WriteResult(fields, check_name, Undefined(kFieldsNotPresented));
      return false;
    }
    found[i] = &it->second;
  }
  for (const qz::ocr::OcrField* field : found) {
    if (field != nullptr && !field->is_accepted) {
      WriteResult(fields, check_name, Undefined(kFieldsNotAccepted));
      return false;
    }
  }
  return true;
}

}  // namespace tolvex_internal::number_checks
