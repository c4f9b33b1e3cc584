#pragma once
// A set of strings handed out by the public interface (field names, document
// types). The component that returns one gives it to the caller, who deletes
// it through the interface.

#include <cstdint>
#include <set>
#include <string>

#include "common/iterators.h"

namespace qz::common {

class StringsSet {
 public:
  virtual ~StringsSet() = default;
  virtual std::uint64_t GetStringsCount() const = 0;
  // True when the set holds a string equal byte for byte to s; a null s is
  // in no set.
  virtual bool HasString(const char* s) const = 0;
  virtual StringsSetIterator StringsBegin() const = 0;
  virtual StringsSetIterator StringsEnd() const = 0;
};

// Strings in byte-wise order (a string sorts before its own extensions),
// kept behind a pointer.
class StringsSetImpl : public StringsSet {
 public:
  StringsSetImpl();
  // Takes the contents over; `strings` is left empty.
  explicit StringsSetImpl(std::set<std::string>&& strings);
  StringsSetImpl(const StringsSetImpl& other);
  // Both replace the contents by a copy.
  StringsSetImpl& operator=(const StringsSetImpl& other);
  StringsSetImpl& operator=(const std::set<std::string>& strings);
  ~StringsSetImpl() override;

  std::uint64_t GetStringsCount() const override;
  bool HasString(const char* s) const override;
  StringsSetIterator StringsBegin() const override;
  StringsSetIterator StringsEnd() const override;

 private:
  std::set<std::string>* strings_;
};

}  // namespace qz::common
