#pragma once
// Named quadrangles of one frame, handed to a client's feedback while a
// document session works on the frame. Names iterate in byte-wise order.

#include <cstdint>

#include "common/iterators.h"
#include "common/quadrangle.h"

namespace qz::common {

class QuadranglesMap {
 public:
  QuadranglesMap();
  QuadranglesMap(const QuadranglesMap& other);
  QuadranglesMap& operator=(const QuadranglesMap& other);
  ~QuadranglesMap();

  // Stores a copy under `name`, inserting or replacing; a null name throws
  // std::logic_error.
  void SetQuadrangle(const char* name, const Quadrangle& quadrangle);

  std::int64_t GetQuadranglesCount() const;
  bool HasQuadrangle(const char* name) const;
  // An unknown name throws InvalidKeyException.
  const Quadrangle& GetQuadrangle(const char* name) const;
  QuadranglesMapIterator QuadranglesBegin() const;
  QuadranglesMapIterator QuadranglesEnd() const;

 private:
  struct Record;
  Record* record_;
};

}  // namespace qz::common
