#include "pellix/chipcard/chip_connection.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "pellix/chipcard/scard_exceptions.h"

namespace Ostrel::Chipcard::SCard {

ChipConnection::ChipConnection(SCARDCONTEXT context, const std::string& readerName,
                               ShareMode shareMode, Disposition disposition)
    : disposition_(disposition) {
  toPcsc(disposition);  // refuses a value the destructor could not translate
  const DWORD share = toPcsc(shareMode);
  const LONG result = SCardConnect(context, readerName.c_str(), share,
                                   SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &cardHandle_,
                                   &activeProtocol_);
  if (result == SCARD_S_SUCCESS) {
    connected_ = true;
    return;
  }
  cardHandle_ = 0;
  if (result == static_cast<LONG>(SCARD_E_NO_SMARTCARD) ||
      result == static_cast<LONG>(SCARD_W_REMOVED_CARD))
    return;
  throw SCardFunctionNotOk("SCardConnect", result);
}

ChipConnection::~ChipConnection() {
  if (cardHandle_ != 0) SCardDisconnect(cardHandle_, toPcsc(disposition_));
  receiveBuffer_.clear();
  receiveBuffer_.shrink_to_fit();
  cardHandle_ = 0;
  connected_ = false;
}

void ChipConnection::transmit(const std::vector<std::uint8_t>& command,
                              std::vector<std::uint8_t>& answer) {
  const SCARD_IO_REQUEST* pci = nullptr;
  switch (activeProtocol_) {
    case SCARD_PROTOCOL_T0: pci = SCARD_PCI_T0; break;
    case SCARD_PROTOCOL_T1: pci = SCARD_PCI_T1; break;
    case SCARD_PROTOCOL_RAW: pci = SCARD_PCI_RAW; break;
    default: throw std::out_of_range("map::at");
  }
  DWORD received = static_cast<DWORD>(receiveBuffer_.size());
  const LONG result = SCardTransmit(cardHandle_, pci, command.data(),
                                    static_cast<DWORD>(command.size()), nullptr,
                                    receiveBuffer_.data(), &received);
  if (result != SCARD_S_SUCCESS || received == 0)
    throw SCardFunctionNotOk("SCardTransmit", result);
  received = std::min<DWORD>(received, static_cast<DWORD>(receiveBuffer_.size()));
  answer.assign(receiveBuffer_.begin(), receiveBuffer_.begin() + received);
}

void status(const ChipConnection& connection, ChipStatus& chipStatus) {
  if (connection.cardHandle() == 0) throw Exception("Broken connection");
  DWORD readerLength = 0;
  DWORD state = 0;
  DWORD protocol = 0;
  DWORD atrLength = 0;
  LONG result = SCardStatus(connection.cardHandle(), nullptr, &readerLength, &state, &protocol,
                            nullptr, &atrLength);
  if (result != SCARD_S_SUCCESS) throw SCardFunctionNotOk("SCardStatus", result);

  chipStatus.atr.assign(atrLength, 0);
  std::vector<char> reader(readerLength, '\0');
  result = SCardStatus(connection.cardHandle(), reader.data(), &readerLength, &state, &protocol,
                       chipStatus.atr.data(), &atrLength);
  if (result != SCARD_S_SUCCESS) throw SCardFunctionNotOk("SCardStatus", result);
  chipStatus.atr.resize(std::min<std::size_t>(atrLength, chipStatus.atr.size()));

  const std::size_t nameEnd =
      std::find(reader.begin(), reader.begin() + std::min<std::size_t>(readerLength, reader.size()),
                '\0') - reader.begin();
  chipStatus.readerName.assign(reader.data(), nameEnd);
  chipStatus.state = static_cast<std::uint32_t>(state);
  chipStatus.protocol = protocolFromPcsc(protocol);
}

CardKind detectCardKind(const ChipStatus& chipStatus) {
  const std::vector<std::uint8_t>& atr = chipStatus.atr;
  if (atr.size() < 12) return CardKind::Other;
  // Without TS and T0, and without the application identifier's length byte
  // (then at index 4): the historical-bytes header, tag 4F and the PC/SC
  // registered application provider identifier.
  std::vector<std::uint8_t> rest(atr.begin() + 2, atr.end());
  rest.erase(rest.begin() + 4);
  static constexpr std::array<std::uint8_t, 9> kStorageCard = {0x80, 0x01, 0x80, 0x4F, 0xA0,
                                                               0x00, 0x00, 0x03, 0x06};
  return std::equal(kStorageCard.begin(), kStorageCard.end(), rest.begin()) ? CardKind::StorageCard
                                                                            : CardKind::Other;
}

}  // namespace Ostrel::Chipcard::SCard
