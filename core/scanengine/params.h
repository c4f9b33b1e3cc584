#pragma once
// A scanner's option or chip-reading parameter set as the scan engine hands
// it out: a value copy that points at the engine's definitions, so it must
// not outlive the engine. Each operation forwards to ParamsImpl
// (core/scanengine/params_impl.h), whose failures pass unchanged.

#include "common/iterators.h"

namespace qz::scan {

class ParamsImpl;

class Params {
 public:
  explicit Params(const ParamsImpl& impl);
  Params(const Params& other);
  Params& operator=(const Params& other);
  ~Params();

  bool Has(const char* key) const;
  bool Validate(const char* key, const char* value) const;
  void Set(const char* key, const char* value);
  const char* Get(const char* key) const;
  common::StringsMapIterator begin() const;
  common::StringsMapIterator end() const;

  const ParamsImpl& GetImpl() const { return *impl_; }

 private:
  ParamsImpl* impl_;
};

}  // namespace qz::scan
