#include "core/scanengine/scan_result.h"

#include "common/exceptions.h"
#include "core/scanengine/scan_result_impl.h"

namespace qz::scan {

struct ScanResultImageIterator::Position {
  ScanImages::const_iterator at;
};

ScanResultImageIterator::ScanResultImageIterator(const ScanResultImageIterator& other)
    : position_(new Position(*other.position_)) {}

ScanResultImageIterator& ScanResultImageIterator::operator=(const ScanResultImageIterator& other) {
  if (this != &other) *position_ = *other.position_;
  return *this;
}

ScanResultImageIterator::~ScanResultImageIterator() { delete position_; }

const char* ScanResultImageIterator::GetKey() const { return position_->at->first.c_str(); }

const common::Image& ScanResultImageIterator::GetValue() const {
  if (!position_->at->second) throw common::InternalException("Image is invalid");
  return *position_->at->second;
}

bool ScanResultImageIterator::operator==(const ScanResultImageIterator& other) const {
  return position_->at == other.position_->at;
}

ScanResultImageIterator& ScanResultImageIterator::operator++() {
  ++position_->at;
  return *this;
}

ScanResult::ScanResult(const ScanResultImpl& impl) : impl_(new ScanResultImpl(impl)) {}
ScanResult::ScanResult(const ScanResult& other) : impl_(new ScanResultImpl(*other.impl_)) {}

ScanResult& ScanResult::operator=(const ScanResult& other) {
  if (this != &other) *impl_ = *other.impl_;
  return *this;
}

ScanResult::~ScanResult() { delete impl_; }

std::int32_t ScanResult::GetStatus() const { return impl_->status; }
const char* ScanResult::GetErrorMessage() const { return impl_->error.c_str(); }
bool ScanResult::HasImage(const char* name) const { return name != nullptr && impl_->images->count(name) != 0; }

const common::Image& ScanResult::GetImage(const char* name) const {
  const std::string key = name != nullptr ? name : "";
  if (impl_->images->count(key) != 0 && !impl_->images->at(key)) throw common::InternalException("No such image");
  return *impl_->images->at(key);
}

ScanResultImageIterator ScanResult::ImagesBegin() const {
  return ScanResultImageIterator(new ScanResultImageIterator::Position{impl_->images->cbegin()});
}

ScanResultImageIterator ScanResult::ImagesEnd() const {
  return ScanResultImageIterator(new ScanResultImageIterator::Position{impl_->images->cend()});
}

}  // namespace qz::scan
