#include "common/strings_set.h"

#include <utility>

namespace qz::common {

StringsSetImpl::StringsSetImpl() : strings_(new std::set<std::string>()) {}

StringsSetImpl::StringsSetImpl(std::set<std::string>&& strings)
    : strings_(new std::set<std::string>(std::move(strings))) {
  strings.clear();  // a moved-from set is only "valid but unspecified"
}

StringsSetImpl::StringsSetImpl(const StringsSetImpl& other)
    : strings_(new std::set<std::string>(*other.strings_)) {}

StringsSetImpl& StringsSetImpl::operator=(const StringsSetImpl& other) {
  if (this != &other) *this = *other.strings_;
  return *this;
}

StringsSetImpl& StringsSetImpl::operator=(const std::set<std::string>& strings) {
  std::set<std::string> copy(strings);
  strings_->swap(copy);
  return *this;
}

StringsSetImpl::~StringsSetImpl() { delete strings_; }

std::uint64_t StringsSetImpl::GetStringsCount() const { return strings_->size(); }

bool StringsSetImpl::HasString(const char* s) const {
  return s != nullptr && strings_->count(std::string(s)) != 0;
}

StringsSetIterator StringsSetImpl::StringsBegin() const {
  return StringsSetIterator(strings_->cbegin(), strings_->cend());
}

StringsSetIterator StringsSetImpl::StringsEnd() const {
  return StringsSetIterator(strings_->cend(), strings_->cend());
}

}  // namespace qz::common
