#include "pellix/chipcard/scanner_chip_reading.h"

#include <vector>

#include "common/exceptions.h"
#include "pellix/chipcard/scope_guard.h"

namespace qz::scan {
namespace {

using namespace Ostrel::Chipcard;

void store(RFIDResultImpl& result, const char* name, const std::vector<std::uint8_t>& bytes) {
  (*result.entries)[name] = qz::common::ByteString(bytes.data(), bytes.size());
}

}  // namespace

void readPassport(RFIDResultImpl& result, LLEngine& engine, std::uint64_t connectionId,
                  const std::string& mrz) {
  CaseParams<CaseId::ReadPassport> params;
  params.mrz = mrz;
  params.dataGroups.set(1);
  params.dataGroups.set(2);
  params.extract = 3;
  std::uint64_t handle = 0;
  if (engine.createCase(static_cast<int>(CaseId::ReadPassport), params, handle) != 0) return;
  ScopeGuard removeCase([&] { engine.removeCase(handle); });

  Callbacks callbacks;
  if (engine.startCase(handle, connectionId, &callbacks) != 0) return;
  auto* results = dynamic_cast<ICaseResults<CaseId::ReadPassport>*>(engine.getCaseResults(handle));
  if (results == nullptr) return;

  std::vector<std::uint8_t> bytes;
  if (results->getDataGroup(1, bytes) != 0) return;
  store(result, "dg1", bytes);
  if (results->getDataGroup(2, bytes) != 0) return;
  store(result, "dg2", bytes);
  if (results->getMRZ(bytes) != 0) return;
  store(result, "mrz", bytes);
  if (results->getFaceImage(bytes) != 0) return;
  store(result, "photo", bytes);
  if (results->wait() == 0) result.status = 0;
}

void readMifare(RFIDResultImpl& result, LLEngine& engine, std::uint64_t connectionId) {
  CaseParams<CaseId::ReadMifare> params;
  params.extract = 1;
  std::uint64_t handle = 0;
  if (engine.createCase(static_cast<int>(CaseId::ReadMifare), params, handle) != 0) return;
  ScopeGuard removeCase([&] { engine.removeCase(handle); });

  Callbacks callbacks;
  if (engine.startCase(handle, connectionId, &callbacks) != 0) return;
  auto* results = dynamic_cast<ICaseResults<CaseId::ReadMifare>*>(engine.getCaseResults(handle));
  if (results == nullptr) return;
  std::vector<std::uint8_t> uid;
  if (results->getUID(uid) != 0) return;
  store(result, "uid", uid);
  if (results->wait() == 0) result.status = 0;
}

void ReadRFIDWithKey(const std::optional<std::string>& rfidKey, RFIDResultImpl& result) {
  int code = 0;
  LLEngine engine(&code);
  if (code != 0) return;

  std::vector<std::string> readers;
  if (engine.listReaders(readers) != 0 || readers.empty()) return;
  std::uint64_t connectionId = 0;
  if (engine.connect(readers.front(), static_cast<int>(SCard::ShareMode::Exclusive),
                     static_cast<int>(SCard::Disposition::Leave), connectionId) != 0)
    return;
  ScopeGuard disconnect([&] { engine.disconnect(connectionId); });

  SCard::ChipStatus status;
  int kind = 0;
  if (engine.getChipStatus(connectionId, status) != 0 || engine.getCardKind(status, kind) != 0)
    return;
  if (kind == static_cast<int>(SCard::CardKind::StorageCard)) {
    readMifare(result, engine, connectionId);
    return;
  }
  if (!rfidKey) throw qz::common::InvalidArgumentException("rfid_key is missing in RFIDParams.");
  const std::size_t length = rfidKey->size();
  if (length != 72 && length != 88 && length != 90) return;
  readPassport(result, engine, connectionId, *rfidKey);
}

}  // namespace qz::scan
