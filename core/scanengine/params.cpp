#include "core/scanengine/params.h"

#include "core/scanengine/params_impl.h"

namespace qz::scan {

Params::Params(const ParamsImpl& impl) : impl_(new ParamsImpl(impl)) {}
Params::Params(const Params& other) : impl_(new ParamsImpl(*other.impl_)) {}

Params& Params::operator=(const Params& other) {
  if (this != &other) *impl_ = *other.impl_;
  return *this;
}

Params::~Params() { delete impl_; }

bool Params::Has(const char* key) const { return impl_->Has(key); }
bool Params::Validate(const char* key, const char* value) const { return impl_->Validate(key, value); }
void Params::Set(const char* key, const char* value) { impl_->Set(key, value); }
const char* Params::Get(const char* key) const { return impl_->Get(key); }
common::StringsMapIterator Params::begin() const { return impl_->begin(); }
common::StringsMapIterator Params::end() const { return impl_->end(); }

}  // namespace qz::scan
