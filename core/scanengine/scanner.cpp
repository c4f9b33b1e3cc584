#include "core/scanengine/scanner.h"

#include "core/scanengine/scanner_interface.h"

namespace qz::scan {

Scanner::Scanner(const std::shared_ptr<ScannerInterface>& scanner)
    : scanner_(new std::shared_ptr<ScannerInterface>(scanner)) {}
Scanner::Scanner(const Scanner& other) : Scanner(*other.scanner_) {}

Scanner& Scanner::operator=(const Scanner& other) {
  if (this != &other) *scanner_ = *other.scanner_;
  return *this;
}

Scanner::~Scanner() { delete scanner_; }

ScannerInfo Scanner::GetInfo() const { return (*scanner_)->GetInfo(); }
Params Scanner::GetOptions() const { return (*scanner_)->GetOptions(); }
ScanResult Scanner::Scan(const Params& options) { return (*scanner_)->Scan(options); }
Params Scanner::GetParams() const { return (*scanner_)->GetParams(); }
RFIDResult Scanner::ReadRFID(const Params& params) { return (*scanner_)->ReadRFID(params); }

}  // namespace qz::scan
