#pragma once
// Per-character records of the public OCR string: a character with its
// alternative readings (candidates), a flag and where it lies.

#include <cstdint>

#include "common/owned_string.h"
#include "common/quadrangle.h"

namespace qz::common {

class OcrCharCandidate {
 public:
  // Text "", both values 0.0.
  OcrCharCandidate();
  OcrCharCandidate(const char* text, float first_value, float second_value);
  OcrCharCandidate(const OcrCharCandidate& other) = default;
  OcrCharCandidate& operator=(const OcrCharCandidate& other) = default;

  // The character as UTF-8 text.
  const OwnedString& GetText() const { return text_; }
  float GetFirstValue() const { return first_value_; }
  float GetSecondValue() const { return second_value_; }

 private:
  OwnedString text_;
  float first_value_;
  float second_value_;
};

class OcrChar {
 public:
  // No candidates, flag false, all corners (0, 0).
  OcrChar();
  OcrChar(const OcrChar& other);
  OcrChar& operator=(const OcrChar& other);
  ~OcrChar();

  // Keeps the first min(size, count) candidates and adds default ones; a
  // negative size throws InvalidArgumentException and changes nothing.
  void Resize(int size);

  std::int32_t GetCandidatesCount() const { return candidate_count_; }
  // An index outside [0, count) throws InvalidKeyException.
  const OcrCharCandidate& GetCandidate(int index) const;
  OcrCharCandidate& GetCandidate(int index);

  bool GetFlag() const { return flag_; }
  void SetFlag(bool flag) { flag_ = flag; }
  const Quadrangle& GetQuadrangle() const { return quadrangle_; }
  void SetQuadrangle(const Quadrangle& quadrangle) { quadrangle_ = quadrangle; }

 private:
  std::int32_t candidate_count_;
  OcrCharCandidate* candidates_;  // new[]; null until the first Resize
  bool flag_;
  Quadrangle quadrangle_;
};

}  // namespace qz::common
