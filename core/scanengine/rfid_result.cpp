#include "core/scanengine/rfid_result.h"

#include "pellix/chipcard/scanner_chip_reading.h"

namespace qz::scan {

using Entries = std::map<std::string, common::ByteString>;

struct RFIDResultIterator::Position {
  Entries::const_iterator at;
};

RFIDResultIterator::RFIDResultIterator(const RFIDResultIterator& other) : position_(new Position(*other.position_)) {}

RFIDResultIterator& RFIDResultIterator::operator=(const RFIDResultIterator& other) {
  if (this != &other) *position_ = *other.position_;
  return *this;
}

RFIDResultIterator::~RFIDResultIterator() { delete position_; }

const char* RFIDResultIterator::GetKey() const { return position_->at->first.c_str(); }
const common::ByteString& RFIDResultIterator::GetValue() const { return position_->at->second; }

bool RFIDResultIterator::operator==(const RFIDResultIterator& other) const {
  return position_->at == other.position_->at;
}

RFIDResultIterator& RFIDResultIterator::operator++() {
  ++position_->at;
  return *this;
}

RFIDResult::RFIDResult(const RFIDResultImpl& impl) : impl_(new RFIDResultImpl(impl)) {}
RFIDResult::RFIDResult(const RFIDResult& other) : impl_(new RFIDResultImpl(*other.impl_)) {}

RFIDResult& RFIDResult::operator=(const RFIDResult& other) {
  if (this != &other) *impl_ = *other.impl_;
  return *this;
}

RFIDResult::~RFIDResult() { delete impl_; }

std::int32_t RFIDResult::GetStatus() const { return impl_->status; }

RFIDResultIterator RFIDResult::EntriesBegin() const {
  return RFIDResultIterator(new RFIDResultIterator::Position{impl_->entries->cbegin()});
}

RFIDResultIterator RFIDResult::EntriesEnd() const {
  return RFIDResultIterator(new RFIDResultIterator::Position{impl_->entries->cend()});
}

}  // namespace qz::scan
