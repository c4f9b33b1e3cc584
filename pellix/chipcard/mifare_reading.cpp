#include "pellix/chipcard/mifare_reading.h"

#include "pellix/chipcard/apdu.h"
#include "pellix/chipcard/cases.h"
#include "pellix/chipcard/proc_exceptions.h"
#include "pellix/chipcard/scard_exceptions.h"

namespace Ostrel::Chipcard {
namespace {

constexpr std::size_t kReceiveBufferSize = 65538;

}  // namespace

void readMifareUID(const std::unique_ptr<SCard::ChipConnection>& connection,
                   std::vector<std::uint8_t>& uid) {
  CommandAPDU command;
  command.header = {0xFF, 0xCA, 0x00, 0x00};
  command.le = {0x00};
  ResponseAPDU response;
  exchangeAPDU(connection, command, response);
  uid = response.data;
  if (kStatusOk.mismatches(response.sw1, response.sw2))
    throw APDU_Fail("readMifareUID", 0xCA, response.sw1, response.sw2);
}

template <>
bool CaseWorker<CaseId::ReadMifare>::operator()(
    const std::unique_ptr<SCard::ChipConnection>& connection,
    const CaseParams<CaseId::ReadMifare>& params,
    std::shared_ptr<CaseResults<CaseId::ReadMifare>>& results, IICaseCallbacks* callbacks,
    std::future<void>) const {
  auto* handlers = dynamic_cast<IReadMifareCallbacks*>(callbacks);
  if (!connection) throw SCard::Exception("Broken connection");
  connection->setReceiveBufferSize(kReceiveBufferSize);
  if ((params.extract & 0x1) == 0) return true;
  std::vector<std::uint8_t> uid;
  readMifareUID(connection, uid);
  if (handlers) handlers->onUID(std::vector<std::uint8_t>(uid));
  results->uid.promise.set_value(std::move(uid));
  return true;
}

}  // namespace Ostrel::Chipcard
