// The passport procedure: select the document application, Basic Access
// Control, then data groups 1 and 2 and what is taken out of them. Each item's
// handler runs before its slot is set, so a caller waiting on the slot sees the
// item only after the handler returned.

#include "pellix/chipcard/bac.h"
#include "pellix/chipcard/cases.h"
#include "pellix/chipcard/data_groups.h"
#include "pellix/chipcard/ef_reading.h"
#include "pellix/chipcard/mrz_layout.h"
#include "pellix/chipcard/scard_exceptions.h"

namespace Ostrel::Chipcard {
namespace {

constexpr std::size_t kReceiveBufferSize = 65538;  // extended answer: 65536 data bytes, SW1 SW2

}  // namespace

template <>
bool CaseWorker<CaseId::ReadPassport>::operator()(
    const std::unique_ptr<SCard::ChipConnection>& connection,
    const CaseParams<CaseId::ReadPassport>& params,
    std::shared_ptr<CaseResults<CaseId::ReadPassport>>& results, IICaseCallbacks* callbacks,
    std::future<void> stop) const {
  auto* handlers = dynamic_cast<IReadPassportCallbacks*>(callbacks);
  if (!connection) throw SCard::Exception("Broken connection");
  connection->setReceiveBufferSize(kReceiveBufferSize);
  selectApp(connection, 0);

  // Basic Access Control reads its key fields from the 44-character layout.
  std::string mrz = params.mrz;
  if (mrz.size() == 90) mrz = convertTD1ToTD3(mrz);
  if (mrz.size() == 72) mrz = convertTD2ToTD3(mrz);
  BAC bac(connection, mrz, callbacks);

  std::vector<std::uint8_t> file;
  const bool wantDg1 = params.dataGroups.test(1);
  const bool wantMrz = (params.extract & 0x1) != 0;
  if (wantDg1 || wantMrz) {
    readEF(connection, 1, bac, file, callbacks, stop);
    if (wantDg1) {
      if (handlers) handlers->onDataGroup(1, std::vector<std::uint8_t>(file));
      results->dataGroups[1].promise.set_value(file);
    }
    if (wantMrz) {
      std::vector<std::uint8_t> text;
      extractMRZ(file, text);
      if (handlers) handlers->onMRZ(std::vector<std::uint8_t>(text));
      results->mrz.promise.set_value(std::move(text));
    }
  }

  const bool wantDg2 = params.dataGroups.test(2);
  const bool wantFace = (params.extract & 0x2) != 0;
  if (!wantDg2 && !wantFace) return true;
  readEF(connection, 2, bac, file, callbacks, stop);
  if (wantDg2) {
    if (handlers) handlers->onDataGroup(2, std::vector<std::uint8_t>(file));
    results->dataGroups[2].promise.set_value(file);
  }
  if (wantFace) {
    FaceImage face;
    extractFace(file, face);
    if (handlers) handlers->onFaceImage(std::vector<std::uint8_t>(face.data), face.imageDataType == 1);
    results->face.promise.set_value(std::move(face));
  }
  return true;
}

}  // namespace Ostrel::Chipcard
