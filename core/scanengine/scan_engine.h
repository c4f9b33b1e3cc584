#pragma once
// The scan engine: the scanners of every implemented scanner kind, walked as
// one sequence. The service creates it once from the bundle embedded in the
// executable; the scanner list is fixed once it is created.

#include "core/scanengine/scanner.h"

namespace qz::scan {

class ScanEngineImpl;

class ScannerIterator {
 public:
  ScannerIterator(const ScannerIterator& other);
  ScannerIterator& operator=(const ScannerIterator& other);
  ~ScannerIterator();

  // A new handle sharing the scanner at this position.
  Scanner operator*() const;
  ScannerIterator& operator++();
  bool operator==(const ScannerIterator& other) const;
  bool operator!=(const ScannerIterator& other) const { return !(*this == other); }

 private:
  friend class ScanEngineImpl;
  struct Position;
  explicit ScannerIterator(Position* position) : position_(position) {}
  Position* position_;
};

class ScanEngine {
 public:
  virtual ~ScanEngine() = default;
  virtual ScannerIterator ScannersBegin() const = 0;
  virtual ScannerIterator ScannersEnd() const = 0;
  // Refreshes every monitor; a monitor's failure is dropped.
  virtual void Refresh() = 0;

  // Engines come only from the embedded bundle: always throws
  // InternalException "Failed to initialize ScanEngine: use embedded bundle".
  static ScanEngine* Create(const char* bundle_path);
  // A new engine owned by the caller. Failures: InternalException
  // "Failed to initialize ScanEngine: ..." with the cause.
  static ScanEngine* CreateFromEmbeddedBundle();
};

}  // namespace qz::scan
