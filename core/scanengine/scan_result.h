#pragma once
// The result of a scan: a status (0 success, 1 failed or incomplete), the
// failure text and one image per scanned light under "vis", "ir", "uv".
// Copies share the images.

#include <cstdint>

#include "common/image.h"

namespace qz::scan {

struct ScanResultImpl;

class ScanResultImageIterator {
 public:
  ScanResultImageIterator(const ScanResultImageIterator& other);
  ScanResultImageIterator& operator=(const ScanResultImageIterator& other);
  ~ScanResultImageIterator();

  const char* GetKey() const;
  // An entry without image throws InternalException "Image is invalid".
  const common::Image& GetValue() const;
  bool operator==(const ScanResultImageIterator& other) const;
  bool operator!=(const ScanResultImageIterator& other) const { return !(*this == other); }
  ScanResultImageIterator& operator++();

 private:
  friend class ScanResult;
  struct Position;
  explicit ScanResultImageIterator(Position* position) : position_(position) {}
  Position* position_;
};

class ScanResult {
 public:
  explicit ScanResult(const ScanResultImpl& impl);
  ScanResult(const ScanResult& other);
  ScanResult& operator=(const ScanResult& other);
  ~ScanResult();

  std::int32_t GetStatus() const;
  const char* GetErrorMessage() const;
  // Whether the key is present, with or without an image.
  bool HasImage(const char* name) const;
  // Key present without image: InternalException "No such image"; key
  // absent: std::out_of_range.
  const common::Image& GetImage(const char* name) const;
  ScanResultImageIterator ImagesBegin() const;
  ScanResultImageIterator ImagesEnd() const;

 private:
  ScanResultImpl* impl_;
};

}  // namespace qz::scan
