#pragma once
// Recognised text of the public interface. The handle owns a private copy of
// the engine's character cells; copies never share it.

#include <cstdint>

#include "common/ocr_char.h"
#include "common/owned_string.h"

namespace qz::ocr {
struct OcrString;
}

namespace qz::common {

class OcrStringImpl;

class OcrString {
 public:
  // The empty string.
  OcrString();
  // One cell per UTF-16 code unit; invalid UTF-8 throws std::invalid_argument
  // "OcrString::Constructor: Invalid UTF-8", a null text
  // InvalidArgumentException.
  explicit OcrString(const char* utf8);
  explicit OcrString(const qz::ocr::OcrString& cells);
  OcrString(const OcrString& other);
  OcrString& operator=(const OcrString& other);
  ~OcrString();

  // The best variant of every cell as UTF-8 text; "" for the empty string.
  OwnedString GetFirstString() const;

  // A copy of the cells; no cells for the empty string.
  explicit operator qz::ocr::OcrString() const;

 private:
  OcrStringImpl* impl_;
};

}  // namespace qz::common
