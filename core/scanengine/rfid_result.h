#pragma once
// The result of a chip reading: a status (0 success, 1 nothing or not
// everything read) and named byte strings ("dg1", "dg2", "mrz", "photo" of a
// passport chip, "uid" of a storage card). Copies share the entries.

#include <cstdint>

#include "common/byte_string.h"

namespace qz::scan {

struct RFIDResultImpl;

class RFIDResultIterator {
 public:
  RFIDResultIterator(const RFIDResultIterator& other);
  RFIDResultIterator& operator=(const RFIDResultIterator& other);
  ~RFIDResultIterator();

  const char* GetKey() const;
  const common::ByteString& GetValue() const;
  bool operator==(const RFIDResultIterator& other) const;
  bool operator!=(const RFIDResultIterator& other) const { return !(*this == other); }
  RFIDResultIterator& operator++();

 private:
  friend class RFIDResult;
  struct Position;
  explicit RFIDResultIterator(Position* position) : position_(position) {}
  Position* position_;
};

class RFIDResult {
 public:
  explicit RFIDResult(const RFIDResultImpl& impl);
  RFIDResult(const RFIDResult& other);
  RFIDResult& operator=(const RFIDResult& other);
  ~RFIDResult();

  std::int32_t GetStatus() const;
  RFIDResultIterator EntriesBegin() const;
  RFIDResultIterator EntriesEnd() const;

 private:
  RFIDResultImpl* impl_;
};

}  // namespace qz::scan
