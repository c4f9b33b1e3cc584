#pragma once
// The scan engine's chip reading (the body of OstrekScanner::ReadRFID): the
// first PC/SC reader, an exclusive connection, then the passport case (key
// from "rfid_key") or, for a contactless storage card, the identifier case.
// The scanner's ReadRFID(params) passes the "rfid_key" parameter (nullopt when
// the parameters have none) and wraps the record into its RFIDResult handle.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "common/byte_string.h"
#include "pellix/chipcard/case_callbacks.h"
#include "pellix/chipcard/ll_engine.h"

namespace qz::scan {

// The chip-reading result record: status 1 until a case succeeded; entries
// "dg1", "dg2", "mrz", "photo" (passport) or "uid" (storage card).
struct RFIDResultImpl {
  std::int32_t status = 1;
  std::shared_ptr<std::map<std::string, qz::common::ByteString>> entries =
      std::make_shared<std::map<std::string, qz::common::ByteString>>();
};

// The chip reading's callbacks: every handler does nothing; results come from
// the case's results object.
class Callbacks : public Ostrel::Chipcard::Client {
 public:
  void onProgress(int, int) override {}
};

// Reads the chip on the first reader into `result`. A passport chip without a
// key throws qz::common::InvalidArgumentException "rfid_key is missing in
// RFIDParams."; a key of another length than 72, 88 or 90 ends the reading
// before any command reaches the chip. Every other failure is status 1.
void ReadRFIDWithKey(const std::optional<std::string>& rfidKey, RFIDResultImpl& result);

// The two cases on an open connection.
void readPassport(RFIDResultImpl& result, Ostrel::Chipcard::LLEngine& engine,
                  std::uint64_t connectionId, const std::string& mrz);
void readMifare(RFIDResultImpl& result, Ostrel::Chipcard::LLEngine& engine,
                std::uint64_t connectionId);

}  // namespace qz::scan
