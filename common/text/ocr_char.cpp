#include "common/ocr_char.h"

#include <algorithm>
#include <memory>

#include "common/exceptions.h"

namespace qz::common {

// The second value has no meaning of its own in this system; it starts at
// 0.0 so that copies never carry an indeterminate value.
OcrCharCandidate::OcrCharCandidate() : text_(), first_value_(0.0f), second_value_(0.0f) {}

OcrCharCandidate::OcrCharCandidate(const char* text, float first_value, float second_value)
    : text_(text), first_value_(first_value), second_value_(second_value) {}

OcrChar::OcrChar() : candidate_count_(0), candidates_(nullptr), flag_(false), quadrangle_() {}

OcrChar::OcrChar(const OcrChar& other) : OcrChar() { *this = other; }

OcrChar& OcrChar::operator=(const OcrChar& other) {
  if (this == &other) return *this;
  if (candidate_count_ != other.candidate_count_) Resize(other.candidate_count_);
  for (int i = 0; i < candidate_count_; ++i) candidates_[i] = other.candidates_[i];
  flag_ = other.flag_;
  quadrangle_ = other.quadrangle_;
  return *this;
}

OcrChar::~OcrChar() { delete[] candidates_; }

void OcrChar::Resize(int size) {
  if (size < 0) throw InvalidArgumentException("OcrChar::Resize: size cannot be negative");
  if (size == candidate_count_) return;
  // Built aside, so that a failed copy leaves the character as it was.
  std::unique_ptr<OcrCharCandidate[]> resized(new OcrCharCandidate[size]);
  const int kept = std::min(size, candidate_count_);
  for (int i = 0; i < kept; ++i) resized[i] = candidates_[i];
  delete[] candidates_;
  candidates_ = resized.release();
  candidate_count_ = size;
}

const OcrCharCandidate& OcrChar::GetCandidate(int index) const {
  if (index < 0 || index >= candidate_count_) {
    throw InvalidKeyException("OcrChar::GetCandidate: index out of range");
  }
  return candidates_[index];
}

OcrCharCandidate& OcrChar::GetCandidate(int index) {
  return const_cast<OcrCharCandidate&>(static_cast<const OcrChar&>(*this).GetCandidate(index));
}

}  // namespace qz::common
