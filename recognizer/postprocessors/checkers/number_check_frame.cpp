#include "recognizer/postprocessors/checkers/number_check_frame.h"

#include <limits>
#include <stdexcept>
#include <vector>

#include "common/utf_conversions.h"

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

qz::ocr::OcrField VerdictField(Verdict verdict) {
  return qz::ocr::OcrField(qz::ocr::OcrString(Word(verdict)), qz::ocr::ConfidenceInfo());
}

std::string Best(const qz::ocr::OcrField& field) {
  const std::vector<std::uint16_t> units = qz::ocr::OcrString::GetBestUtf16(field.value);
  try {
    return qz::common::Utf16ToUtf8(units);
  } catch (const std::exception&) {
    throw CheckIndexOutside{};
  }
}

bool PassResolutionGate(qz::ocr::OcrFieldCollection& fields, const std::string& key, const std::string& check_name) {
  const auto resolution = fields.find(kResolutionCheckField);
  if (resolution == fields.end()) {
    throw std::runtime_error("Postprocessor " + key + " has no field " + kResolutionCheckField);
  }
  try {
    if (Best(resolution->second) != "failed") return true;
  } catch (const CheckIndexOutside&) {
    return true;  // not the word "failed"
  }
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
