#pragma once
// One connection to the card in one reader, and the raw byte exchange with it.

#include <winscard.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pellix/chipcard/scard_types.h"

namespace Ostrel::Chipcard::SCard {

class ChipConnection {
 public:
  // Connects; a reader without a card (or a card taken away while connecting)
  // leaves the connection unconnected. A disposition outside its table throws
  // "map::at" before pcsc-lite is called.
  ChipConnection(SCARDCONTEXT context, const std::string& readerName, ShareMode shareMode,
                 Disposition disposition);
  // Disconnects with the disposition chosen at construction.
  virtual ~ChipConnection();
  ChipConnection(const ChipConnection&) = delete;
  ChipConnection& operator=(const ChipConnection&) = delete;

  bool isConnected() const { return connected_; }
  SCARDHANDLE cardHandle() const { return cardHandle_; }

  // The largest answer accepted; new bytes are zero.
  void setReceiveBufferSize(std::size_t size) { receiveBuffer_.resize(size); }

  // Sends the command and replaces `answer` with the card's answer (data and
  // status bytes). A failed exchange, or one that brings back nothing, throws
  // SCardFunctionNotOk "SCardTransmit".
  virtual void transmit(const std::vector<std::uint8_t>& command, std::vector<std::uint8_t>& answer);

 protected:
  // A connection without pcsc-lite behind it: tests script the card's answers
  // by overriding transmit.
  ChipConnection() = default;

 private:
  SCARDHANDLE cardHandle_ = 0;
  Disposition disposition_ = Disposition::Leave;
  DWORD activeProtocol_ = 0;
  bool connected_ = false;
  std::vector<std::uint8_t> receiveBuffer_;
};

// Reader name, ATR, protocol and state of the connection's card. A connection
// without a card handle throws Exception "Broken connection".
void status(const ChipConnection& connection, ChipStatus& chipStatus);

// StorageCard for the ATR that PC/SC Part 3 prescribes for contactless storage
// cards, Other for every other card.
CardKind detectCardKind(const ChipStatus& chipStatus);

}  // namespace Ostrel::Chipcard::SCard
