#include "common/ocr_string.h"

#include <memory>
#include <string>
#include <utility>

#include "common/exceptions.h"
#include "common/ocr_records.h"

namespace qz::common {

class OcrStringImpl {
 public:
  explicit OcrStringImpl(qz::ocr::OcrString cells) : cells_(std::move(cells)) {}
  OcrStringImpl(const OcrStringImpl&) = delete;
  OcrStringImpl& operator=(const OcrStringImpl&) = delete;
  ~OcrStringImpl() { delete[] characters_; }

  OcrStringImpl* Clone() const {
    auto clone = std::make_unique<OcrStringImpl>(cells_);
    clone->character_count_ = character_count_;
    if (characters_ != nullptr && character_count_ != 0) {
      clone->characters_ = new OcrChar[character_count_];
      for (int i = 0; i < character_count_; ++i) clone->characters_[i] = characters_[i];
    }
    return clone.release();
  }

  const qz::ocr::OcrString& cells() const { return cells_; }

 private:
  qz::ocr::OcrString cells_;
  // Per-character records; no implementation this system creates has any.
  OcrChar* characters_ = nullptr;
  std::int32_t character_count_ = 0;
};

OcrString::OcrString() : impl_(nullptr) {}

OcrString::OcrString(const char* utf8) : impl_(nullptr) {
  if (utf8 == nullptr) throw InvalidArgumentException("OcrString ctor: text is null");
  impl_ = new OcrStringImpl(qz::ocr::OcrString(std::string(utf8)));
}

OcrString::OcrString(const qz::ocr::OcrString& cells) : impl_(new OcrStringImpl(cells)) {}

OcrString::OcrString(const OcrString& other) : impl_(other.impl_ ? other.impl_->Clone() : nullptr) {}

// The clone is made before the old implementation goes, so a failed clone
// leaves this string as it was.
OcrString& OcrString::operator=(const OcrString& other) {
  if (this != &other) {
    OcrStringImpl* clone = other.impl_ ? other.impl_->Clone() : nullptr;
    delete impl_;
    impl_ = clone;
  }
  return *this;
}

OcrString::~OcrString() { delete impl_; }

OwnedString OcrString::GetFirstString() const {
  if (impl_ == nullptr) return OwnedString();
  return OwnedString(qz::ocr::OcrString::GetBestString(impl_->cells()).c_str());
}

OcrString::operator qz::ocr::OcrString() const {
  return impl_ ? impl_->cells() : qz::ocr::OcrString();
}

}  // namespace qz::common
